#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "monitor/UnwatchedScanSchedule.h"
#include "platform/ChangeWatcher.h"

namespace replivo {

// What the user is told of the folders the watch could not watch; all zero when none is.
struct UnwatchedSummary {
  std::size_t count = 0;
  bool limit = false;       // a system's limit on watches or watchers kept some out
  bool permission = false;  // a permission kept some out
  std::chrono::minutes scannedEvery{0};

  bool operator==(const UnwatchedSummary&) const = default;
};

// "2,000 folders not watched (inotify limit): scanned every 5 minutes", or "(no access)"
// where only permissions kept folders out; empty when none is unwatched. Thousands are
// grouped with the separator.
std::string UnwatchedFoldersText(const UnwatchedSummary& summary, const std::string& groupSeparator = ",");

// The folders the watch could not watch, as the program keeps them, and which of them
// are scanned when. Each is scanned at once when it leaves the watch's list (it is watched
// now, and what changed in it while it was not went unseen), and every few minutes while
// it stays on it: each such pass first has the watch try them again, and once the watch
// has answered, every folder the list held is scanned.
class UnwatchedFolders {
 public:
  using Clock = UnwatchedScanSchedule::Clock;

  explicit UnwatchedFolders(Clock::duration interval = UnwatchedScanSchedule::kInterval) : schedule_(interval) {}

  // The watch's list as it is now, for the listed folders it watches; gives the folders to
  // scan at once: those that left the list, or, as the answer to a pass, every one the list
  // held before it; only those inside a listed folder (one no longer listed is not backed
  // up any more).
  std::vector<std::string> Follow(std::vector<platform::UnwatchedFolder> now, const std::vector<std::string>& listed,
                                  Clock::time_point time);
  // Nothing is watched any more (the monitor is off): nothing is left unwatched either,
  // and nothing is scanned for it.
  void Clear();
  // True when a pass is due: the caller has the watch try again, and the next Follow is
  // its answer. The next pass is an interval later.
  bool StartPass(Clock::time_point now);
  std::optional<Clock::time_point> NextPassAt() const { return schedule_.DueAt(); }

  const std::vector<platform::UnwatchedFolder>& Folders() const { return folders_; }
  UnwatchedSummary Summary() const;

 private:
  UnwatchedScanSchedule schedule_;
  std::vector<platform::UnwatchedFolder> folders_;
  bool passAnswerDue_ = false;
};

}  // namespace replivo
