#pragma once

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
class InotifyTree {
 public:
  // Throws FileError when the system gives no inotify instance. The skipped folder and
  // everything below it are never watched.
  InotifyTree(std::vector<std::string> roots, std::uint32_t eventMask, std::vector<std::string> skippedFolders = {});

  int Descriptor() const { return inotify_.get(); }
  const std::vector<std::string>& Roots() const { return roots_; }
  std::size_t WatchCount() const { return tree_.Count(); }

  // Watches every listed folder and every folder below them. Throws FileError naming the
  // first listed folder that cannot be watched.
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
  void Forget(int watch) { tree_.Forget(watch); }
  // After lost events: watches every folder below the listed ones afresh and drops the
  // watches of folders that are no longer there. The listed folders away with their drive
  // are left unwatched: what is under their names now is not theirs.
  void Resynchronise(ReportBatch& batch, const std::vector<std::string>& awayRoots = {});

 private:
  enum class Walk { Quiet, ReportCreated };

  // 0 when the listed folder is watched (or was already), else the error number.
  int WatchRoot(const std::string& root, ReportBatch& batch);
  // Watches the folders and everything below them that is not watched yet.
  void WatchFolders(std::vector<std::string> pending, Walk walk, ReportBatch& batch);
  // True when the folder has just been watched and is to be listed.
  bool WatchFolder(const std::string& folder, Walk walk, ReportBatch& batch);
  // Reports the files in the folder when asked; gives its subfolders to pending.
  void ListFolder(const std::string& folder, bool followLink, Walk walk, ReportBatch& batch,
                  std::vector<std::string>& pending);
  void WarnWatchLimit(const std::string& folder, ReportBatch& batch);
  // Whether the folder is a skipped one; also brings skipped_ up to date.
  bool IsSkipped(const std::string& folder);
  // Whether a listed entry is a skipped folder, as skipped_ last knew them.
  bool IsSkippedEntry(int dirFd, const dirent& entry) const;

  UniqueFd inotify_;
  std::vector<std::string> roots_;
  std::uint32_t eventMask_;
  std::vector<std::string> skippedPaths_;
  std::vector<FolderIdentity> skipped_;  // of those skippedPaths_ that name a folder
  WatchTree tree_;
  bool limitReported_ = false;
};

// The text of a failure to watch a listed folder, naming it.
std::string WatchFailureText(const std::string& folder, int error);

}  // namespace replivo::platform
