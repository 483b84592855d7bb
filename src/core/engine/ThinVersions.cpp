#include "engine/ThinVersions.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/FormatSize.h"
#include "engine/HistoryCompaction.h"
#include "engine/SpaceGuard.h"
#include "engine/VersionThinning.h"
#include "platform/DataFolder.h"
#include "platform/DriveSpace.h"
#include "platform/FileSystem.h"
#include "platform/FolderReader.h"
#include "platform/LocalClock.h"
#include "platform/common/HistoryRecord.h"
#include "platform/common/VersionNames.h"

namespace replivo {
namespace {

// Entries read, and versions removed, between two looks at the stop request.
constexpr std::size_t kStepsBetweenStopChecks = 256;

struct FoundVersion {
  std::string path;
  std::string name;
  platform::VersionName named;
  VersionTime time;  // its age: from when it stopped being the newest
  std::int64_t sizeBytes = 0;
  // An index and not a pointer, because the list of folders still grows during the walk and may
  // move in memory.
  std::size_t folder = 0;  // index into the walk's folders
  bool removed = false;
};

struct WalkedFolder {
  std::string path;
  std::optional<std::size_t> parent;  // none for the versions folder itself
  std::vector<std::string> names;     // below the storage folder, the versions folder's first
  // Counts only files whose names read as versions, so at zero the folder may still hold something
  // else.
  std::size_t versionsLeft = 0;
  bool lostVersions = false;
};

// Everything one pass needs to know of the versions folder, and what it removed.
class VersionsPass {
 public:
  VersionsPass(const std::string& storageFolder, std::function<bool()> stopAsked)
      : storageFolder_(storageFolder), stopAsked_(std::move(stopAsked)) {}

  // Reads the versions folder; with a schedule, thins each file's versions as soon as its
  // folder is read, while the folder is at hand. False when asked to stop before the end.
  struct Schedule {
    std::int64_t nowNs = 0;
    int maxAgeDays = 0;
  };
  bool Walk(std::optional<Schedule> schedule);
  bool GuardSpace(std::uint64_t extraBytes, std::int64_t nowNs);
  void RemoveEmptiedFolders();
  // Rewrites the history records grown large with only the lines still needed.
  void CompactRecords();
  // The line the schedule's removals and the guard's together get (none when "" or nothing
  // went), the guard's own line, and the first failure.
  void LogOutcome(ActivitySink& log, const std::string& what);
  ThinningCounts Counts() const { return counts_; }

 private:
  bool StopAsked();
  void Remove(FoundVersion& version);
  void Removed(FoundVersion& version, const std::string& failure);
  void ApplySchedule(std::size_t first, std::size_t end, const Schedule& schedule);
  void AgeContentTimedVersions(std::size_t first, std::size_t end, const std::string& fileFolder);

  std::string storageFolder_;
  std::function<bool()> stopAsked_;
  std::size_t steps_ = 0;
  std::vector<WalkedFolder> folders_;
  std::vector<FoundVersion> versions_;
  std::vector<std::size_t> recordsToCompact_;  // folders whose history record is large
  ThinningCounts counts_;
  std::int64_t bytesFreedForRoom_ = 0;
  std::string firstFailure_;
};

// The very first call asks, then the 257th and so on; the step count runs on from the walk into
// the space guard. The stopped flag set here is what the caller gets back.
bool VersionsPass::StopAsked() {
  if (steps_++ % kStepsBetweenStopChecks != 0 || !stopAsked_ || !stopAsked_()) return false;
  counts_.stopped = true;
  return true;
}

bool VersionsPass::Walk(std::optional<Schedule> schedule) {
  const std::string root = platform::JoinPath(storageFolder_, std::string(platform::kVersionsFolderName));
  // A link put in the versions folder's place leads elsewhere: nothing there is a version.
  const platform::PathFacts facts = platform::LookUpPath(root);
  if (!facts.isFolder || facts.isLink) return true;
  const std::optional<platform::FolderIdentity> rootIdentity = platform::IdentityOfFolder(root);
  if (!rootIdentity) return true;
  folders_.push_back({root, std::nullopt, {std::string(platform::kVersionsFolderName)}});
  std::vector<std::size_t> pending = {0};
  while (!pending.empty()) {
    const std::size_t folder = pending.back();
    pending.pop_back();
    const std::string path = folders_[folder].path;
    const std::size_t firstVersion = versions_.size();
    platform::FolderReader reader(path);
    platform::FolderEntry entry;
    while (reader.Next(entry)) {
      if (StopAsked()) return false;
      if (entry.isLink) continue;
      if (entry.isFolder) {
        // A drive mounted in it is another drive's business.
        if (entry.device != rootIdentity->device) continue;
        std::vector<std::string> names = folders_[folder].names;
        names.push_back(entry.name);
        folders_.push_back({platform::JoinPath(path, entry.name), folder, std::move(names)});
        pending.push_back(folders_.size() - 1);
        continue;
      }
      if (entry.isFile && entry.name == platform::kHistoryRecordName && entry.stamp.size > kHistoryCompactionBytes) {
        recordsToCompact_.push_back(folder);
      }
      // A file right in the versions folder is no file's version.
      if (!entry.isFile || folder == 0) continue;
      const std::optional<platform::VersionName> name = platform::ParseVersionFileName(entry.name);
      if (!name) continue;
      versions_.push_back({platform::JoinPath(path, entry.name), entry.name, *name, {name->timeNs, name->duplicate},
                           entry.stamp.size, folder});
      ++folders_[folder].versionsLeft;
    }
    if (versions_.size() > firstVersion) AgeContentTimedVersions(firstVersion, versions_.size(), path);
    if (schedule && versions_.size() > firstVersion) ApplySchedule(firstVersion, versions_.size(), *schedule);
  }
  return true;
}

// A version an older storage folder named after its content's time stopped being the newest
// when the next state came, which is no earlier than that state's own time: the next
// version's, or the current copy's. It is aged from there, so that the earlier version of a
// document untouched for a year, set aside yesterday, is a day old and not a year.
void VersionsPass::AgeContentTimedVersions(std::size_t first, std::size_t end, const std::string& fileFolder) {
  std::vector<std::size_t> order;
  for (std::size_t i = first; i < end; ++i) order.push_back(i);
  // The states in the order they were the newest: the older storage folder's first.
  std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    const platform::VersionName& x = versions_[a].named;
    const platform::VersionName& y = versions_[b].named;
    if (x.contentTime != y.contentTime) return x.contentTime;
    if (x.timeNs != y.timeNs) return x.timeNs < y.timeNs;
    return x.duplicate < y.duplicate;
  });
  std::optional<std::int64_t> nextStateNs;
  if (!versions_[order.back()].named.contentTime) {
    nextStateNs = versions_[order.back()].named.timeNs;
  } else {
    // The file's folder in the versions folder stands for its copy in the mirror.
    const std::string versionsRoot = platform::JoinPath(storageFolder_, std::string(platform::kVersionsFolderName));
    const std::string copy = storageFolder_ + fileFolder.substr(versionsRoot.size());
    if (const std::optional<platform::FileStamp> stamp = platform::StampOf(copy)) nextStateNs = stamp->modifiedNs;
  }
  for (std::size_t k = order.size(); k-- > 0;) {
    FoundVersion& version = versions_[order[k]];
    if (!version.named.contentTime) {
      nextStateNs = version.named.timeNs;
      continue;
    }
    if (nextStateNs && *nextStateNs > version.time.madeNs) version.time.madeNs = *nextStateNs;
    nextStateNs = version.named.timeNs;
  }
}

void VersionsPass::Remove(FoundVersion& version) { Removed(version, platform::RemoveFile(version.path)); }

// An empty failure text means the file is gone. A failed version keeps its place in the counts, so
// its folder is not taken for emptied and the space guard may still choose it.
void VersionsPass::Removed(FoundVersion& version, const std::string& failure) {
  if (!failure.empty()) {
    if (firstFailure_.empty()) firstFailure_ = failure;
    return;
  }
  version.removed = true;
  ++counts_.removed;
  counts_.bytesFreed += version.sizeBytes;
  WalkedFolder& folder = folders_[version.folder];
  --folder.versionsLeft;
  folder.lostVersions = true;
}

// Takes the versions from first up to but not including end, all of one folder. The schedule
// answers by position in that range: with first at 40, a true at position 2 means version 42.
void VersionsPass::ApplySchedule(std::size_t first, std::size_t end, const Schedule& schedule) {
  std::vector<VersionTime> times;
  for (std::size_t i = first; i < end; ++i) times.push_back(versions_[i].time);
  const std::vector<bool> past = VersionsPastSchedule(times, schedule.nowNs, schedule.maxAgeDays);
  std::vector<std::size_t> chosen;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < past.size(); ++i) {
    if (!past[i]) continue;
    chosen.push_back(first + i);
    names.push_back(versions_[first + i].name);
  }
  if (chosen.empty()) return;
  const std::vector<std::string> failures = platform::RemoveFilesInFolder(folders_[versions_[first].folder].path, names);
  // Pairs each result with its version by position, so names and chosen must be filled in step.
  for (std::size_t i = 0; i < chosen.size(); ++i) Removed(versions_[chosen[i]], failures[i]);
}

bool VersionsPass::GuardSpace(std::uint64_t extraBytes, std::int64_t nowNs) {
  const std::optional<platform::DriveSpace> space = platform::SpaceOfDrive(storageFolder_);
  if (!space) return true;
  std::vector<SizedVersion> left;
  std::vector<std::size_t> indexOf;
  for (std::size_t i = 0; i < versions_.size(); ++i) {
    if (versions_[i].removed) continue;
    left.push_back({versions_[i].time.madeNs, versions_[i].time.duplicate, versions_[i].sizeBytes});
    indexOf.push_back(i);
  }
  const RoomPlan plan = VersionsToFreeSpace(*space, left, nowNs, extraBytes);
  counts_.spared = plan.spared;
  for (std::size_t chosen : plan.removed) {
    if (StopAsked()) return false;
    FoundVersion& version = versions_[indexOf[chosen]];
    Remove(version);
    if (!version.removed) continue;
    ++counts_.removedForRoom;
    bytesFreedForRoom_ += version.sizeBytes;
  }
  return true;
}

// Where two emptied folders share a parent, the first climb ends at the parent, which still holds
// the second folder; the climb from the second then removes it.
void VersionsPass::RemoveEmptiedFolders() {
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (!folders_[i].lostVersions || folders_[i].versionsLeft != 0) continue;
    // Up to the versions folder, which stays; the first folder that still holds anything
    // ends the climb.
    std::optional<std::size_t> folder = i;
    while (folder && folders_[*folder].parent && platform::RemoveEmptyFolder(folders_[*folder].path)) {
      folder = folders_[*folder].parent;
    }
  }
}

void VersionsPass::CompactRecords() {
  for (std::size_t folder : recordsToCompact_) {
    if (StopAsked()) return;
    const std::string failure = CompactFolderHistory(storageFolder_, folders_[folder].names);
    if (!failure.empty() && firstFailure_.empty()) firstFailure_ = failure;
  }
}

void VersionsPass::LogOutcome(ActivitySink& log, const std::string& what) {
  if (!what.empty() && counts_.removed > 0) {
    log.Log(what + std::to_string(counts_.removed) + " " + FormatSize(counts_.bytesFreed));
  }
  if (counts_.removedForRoom > 0) {
    // How far back the history now reaches is what the user lost.
    std::optional<std::int64_t> oldestNs;
    for (const FoundVersion& version : versions_) {
      if (!version.removed && (!oldestNs || version.time.madeNs < *oldestNs)) oldestNs = version.time.madeNs;
    }
    counts_.roomLine = VersionsGaveWayLine(counts_.removedForRoom, bytesFreedForRoom_,
                                           oldestNs ? platform::LocalMinuteText(*oldestNs) : std::string());
    log.Log(counts_.roomLine);
  }
  if (!firstFailure_.empty()) log.Log(firstFailure_);
}

}  // namespace

std::string VersionsGaveWayLine(std::size_t removed, std::int64_t bytes, const std::string& oldestKept) {
  const std::string reach = oldestKept.empty() ? "no earlier versions are left" : "the oldest kept is from " + oldestKept;
  return "Earlier versions removed to make room: " + std::to_string(removed) + " " + FormatSize(bytes) + "; " + reach;
}

ThinningCounts ThinVersions(const ThinningSetup& setup, ActivitySink& log) {
  VersionsPass pass(setup.storageFolder, setup.stopAsked);
  if (pass.Walk(VersionsPass::Schedule{setup.nowNs, setup.maxAgeDays})) pass.GuardSpace(0, setup.nowNs);
  pass.RemoveEmptiedFolders();
  // After the versions that go are gone, so that their lines go too.
  pass.CompactRecords();
  pass.LogOutcome(log, "Earlier versions removed: ");
  return pass.Counts();
}

ThinningCounts MakeRoomForCopy(const std::string& storageFolder, std::int64_t neededBytes, std::int64_t nowNs,
                               ActivitySink& log) {
  VersionsPass pass(storageFolder, {});
  pass.Walk(std::nullopt);
  pass.GuardSpace(static_cast<std::uint64_t>(std::max<std::int64_t>(neededBytes, 0)), nowNs);
  pass.RemoveEmptiedFolders();
  pass.LogOutcome(log, {});
  return pass.Counts();
}

}  // namespace replivo
