#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ChangeWatcher.h"
#include "platform/FolderReader.h"
#include "platform/common/ReportQueue.h"
#include "platform/linux/UniqueFd.h"
#include "platform/linux/WatchTree.h"

namespace replivo::platform {

// One inotify instance with a watch on every folder below the listed folders. inotify
// watches single folders only, so the tree is followed by hand: a folder that appears is
// watched before it is listed, and whatever the listing finds is reported as created,
// which covers what was made in the moment before the watch existed. Symbolic links to
// folders are never followed below a listed folder.
//
// A folder that the limit on watches or a permission keeps from being watched is left
// unwatched, with everything below it (which is not looked at), and kept on a list until
// a retry watches it or it is gone: its changes are not reported meanwhile.
class InotifyTree {
 public:
  // Throws WatcherLimitError when the system's limit on inotify instances is reached,
  // FileError when it gives none for another reason. The skipped folder and everything
  // below it are never watched, nor is an excluded one.
  InotifyTree(std::vector<std::string> roots, std::uint32_t eventMask, std::vector<std::string> skippedFolders = {},
              FolderFilter excluded = {});

  int Descriptor() const { return inotify_.get(); }
  const std::vector<std::string>& Roots() const { return roots_; }
  std::size_t WatchCount() const { return tree_.Count(); }

  // Watches every listed folder and every folder below them. Throws FileError naming the
  // first listed folder that cannot be watched for another reason than a limit or a
  // permission.
  void WatchRoots(ReportBatch& batch);

  const std::string* FolderOf(int watch) const { return tree_.FolderOf(watch); }
  bool IsRoot(const std::string& folder) const;
  bool Watches(const std::string& folder) const { return tree_.WatchOf(folder) >= 0; }

  // A listed folder that was not watched is there again: it and everything below it are
  // watched, and nothing of what they hold is reported. False when it cannot be watched.
  bool WatchReturned(const std::string& root, ReportBatch& batch);

  // A folder was created or moved in: it and everything below it are watched and
  // reported as created.
  void Appeared(const std::string& folder, ReportBatch& batch);
  // A watched folder moved within the tree.
  void Renamed(const std::string& oldFolder, const std::string& newFolder);
  // A watched folder moved away: what is below it is no longer ours to watch.
  void Left(const std::string& folder);
  // The kernel dropped the watch (its folder was deleted).
  void Forget(int watch);
  // After lost events: watches every folder below the listed ones afresh and drops the
  // watches of folders that are no longer there. The listed folders away with their drive
  // are left unwatched: what is under their names now is not theirs.
  void Resynchronise(ReportBatch& batch, const std::vector<std::string>& awayRoots = {});

  // The folders left unwatched, in path order.
  std::vector<UnwatchedFolder> Unwatched() const;
  // Whether the list changed since the last call.
  bool TakeUnwatchedChanged() { return std::exchange(unwatchedChanged_, false); }
  // Whether a watch ended since the last call, leaving room under the limit.
  bool TakeWatchFreed() { return std::exchange(watchFreed_, false); }
  // Some folder waits for room under the limit on watches.
  bool WaitsForWatches() const;
  // Tries to watch each folder left unwatched, and what is below it; those that are gone
  // leave the list. Nothing is reported as created: the owner scans them.
  void RetryUnwatched(ReportBatch& batch);

 private:
  enum class Walk { Quiet, ReportCreated };

  // 0 when the listed folder is watched (or was already), or is left unwatched; else the
  // error number.
  int WatchRoot(const std::string& root, ReportBatch& batch);
  // Watches the folders and everything below them that is not watched yet.
  void WatchFolders(std::vector<std::string> pending, Walk walk, ReportBatch& batch);
  // True when the folder has just been watched and is to be listed.
  bool WatchFolder(const std::string& folder, Walk walk, ReportBatch& batch);
  // Reports the files in the folder when asked; gives its subfolders to pending.
  void ListFolder(const std::string& folder, bool followLink, Walk walk, ReportBatch& batch,
                  std::vector<std::string>& pending);
  // Puts the folder on the unwatched list when the error is a limit or a permission, and
  // tells of it the first time; false for another error.
  bool LeaveUnwatched(const std::string& folder, int error, ReportBatch& batch);
  void WarnWatchLimit(const std::string& folder, ReportBatch& batch);
  void Watched(const std::string& folder);
  void RenameUnwatched(const std::string& oldFolder, const std::string& newFolder);
  void ForgetUnwatchedBelow(const std::string& folder);
  // Whether the folder is a skipped one; also brings skipped_ up to date.
  bool IsSkipped(const std::string& folder);
  // Whether a listed entry is a skipped folder, as skipped_ last knew them.
  bool IsSkippedEntry(int dirFd, const dirent& entry) const;

  UniqueFd inotify_;
  std::vector<std::string> roots_;
  std::uint32_t eventMask_;
  std::vector<std::string> skippedPaths_;
  FolderFilter excluded_;
  std::vector<FolderIdentity> skipped_;  // of those skippedPaths_ that name a folder
  WatchTree tree_;
  bool limitReported_ = false;
  std::map<std::string, UnwatchedReason> unwatched_;
  bool unwatchedChanged_ = false;
  bool watchFreed_ = false;
  // How often the limit on watches has turned a folder away.
  std::uint64_t limitRefusals_ = 0;
};

// The text of a failure to watch a listed folder, naming it.
std::string WatchFailureText(const std::string& folder, int error);

}  // namespace replivo::platform
