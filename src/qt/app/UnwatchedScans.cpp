#include "app/UnwatchedScans.h"

#include <utility>

#include "engine/StatusTexts.h"
#include "platform/FileSystem.h"

namespace replivo {

UnwatchedScans::UnwatchedScans(FolderWatcher& watcher, EngineState& state, Notices& notices,
                               std::function<Clock::time_point()> clock)
    : watcher_(watcher), state_(state), notices_(notices), clock_(std::move(clock)), timer_(clock_) {
  connect(&timer_, &ClockTimer::Due, this, &UnwatchedScans::Tick);
}

void UnwatchedScans::WatchReported() { Follow(watcher_.Unwatched()); }

void UnwatchedScans::ActivationEnded(bool active) {
  // A watch stopped by the limit on watchers leaves every listed folder unwatched.
  if (active || watcher_.StoppedByLimit()) {
    Follow(watcher_.Unwatched());
  } else {
    WatchStopped();
  }
}

void UnwatchedScans::WatchStopped() {
  const UnwatchedSummary before = folders_.Summary();
  folders_.Clear();
  timer_.Stop();
  if (!(folders_.Summary() == before)) emit Changed();
}

void UnwatchedScans::Tick() {
  if (folders_.StartPass(clock_())) {
    // Otherwise a new watch is being started, and the end of its start answers.
    if (watcher_.Active() || watcher_.StoppedByLimit()) watcher_.RetryUnwatched();
  }
  ArmTimer();
}

void UnwatchedScans::Follow(std::vector<platform::UnwatchedFolder> now) {
  const UnwatchedSummary before = folders_.Summary();
  bool queued = false;
  for (const std::string& folder : folders_.Follow(std::move(now), watcher_.Folders(), clock_())) {
    // One that went with a folder above it has nothing left to find.
    if (platform::FolderExists(folder)) queued |= state_.AddScanFolder(folder);
  }
  ArmTimer();
  Tell(before);
  if (queued) emit ScansQueued();
}

void UnwatchedScans::Tell(const UnwatchedSummary& before) {
  const UnwatchedSummary now = folders_.Summary();
  if (now == before) return;
  // Logged when it begins and when its reasons change; the count moves with every folder.
  const bool begins = before.count == 0 && now.count > 0;
  const bool otherReasons = now.count > 0 && (now.limit != before.limit || now.permission != before.permission);
  if (begins || otherReasons) notices_.Log(UnwatchedFoldersText(now));
  if (before.count > 0 && now.count == 0) notices_.Log(texts::kEveryFolderWatched);
  emit Changed();
}

void UnwatchedScans::ArmTimer() {
  const std::optional<Clock::time_point> due = folders_.NextPassAt();
  if (!due) {
    timer_.Stop();
    return;
  }
  timer_.Start(*due - clock_());
}

}  // namespace replivo
