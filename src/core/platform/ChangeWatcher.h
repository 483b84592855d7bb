#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/ShellNotifyEvents.h"

namespace replivo::platform {

// Why a folder in the watched tree has no watch. What changes in it, or anywhere below it,
// goes unreported until it has one.
enum class UnwatchedReason {
  WatchLimit,     // the system's limit on watches was reached
  InstanceLimit,  // the system's limit on watchers was reached: nothing could be watched
  Permission,     // the folder may not be read
};

struct UnwatchedFolder {
  std::string folder;
  UnwatchedReason reason = UnwatchedReason::WatchLimit;

  bool operator==(const UnwatchedFolder&) const = default;
};

// The system gives no more watchers: nothing at all could be watched.
class WatcherLimitError : public FileError {
 public:
  using FileError::FileError;
};

// One thing the watcher tells its owner.
struct WatchReport {
  enum class Type {
    Change,    // a change: kind and paths
    Overflow,  // changes were lost; everything below the watched folders may have changed
    Warning,   // text: a problem that does not stop the watching
    // path1: a listed folder no longer watched: its drive went away or another one covers
    // it (or, where the system cannot tell, the folder itself went). The watcher looks out
    // for it.
    FolderGone,
    // path1: a listed folder reported gone that is watched again; what changed there while
    // it was away was not reported, so the owner scans it.
    FolderBack,
    // The folders left unwatched changed (UnwatchedFolders gives them), or a retry that
    // was asked for has ended.
    UnwatchedChanged,
  };

  Type type = Type::Change;
  TShellNotifyEvent kind = neOther;
  std::string path1;  // full path; the text of a Warning; the listed folder gone or back
  std::string path2;  // the new path of a rename; empty otherwise
  // neUpdateItem: the file was written to and its writer has not closed it yet, as far as
  // the system tells (false for the report of its close; Windows tells of no close).
  bool stillOpen = false;

  bool operator==(const WatchReport&) const = default;
};

// Watches everything below a list of folders while it exists. Changes are observed on a
// thread of the watcher's own, so the system's queue is drained even while the owner is
// busy; they wait, in the order they happened, until the owner takes them.
class ChangeWatcher {
 public:
  virtual ~ChangeWatcher() = default;

  // The oldest report not yet taken, or nothing when none waits. Called by the owner only.
  virtual std::optional<WatchReport> TakeReport() = 0;

  // The folders in the watched tree that have no watch, each with everything below it;
  // none where the watcher never leaves a folder out. Called by the owner only.
  virtual std::vector<UnwatchedFolder> UnwatchedFolders() const { return {}; }
  // Tries again, on the watcher's thread, to watch the folders left unwatched; an
  // UnwatchedChanged report follows once it has. Called by the owner only.
  virtual void RetryUnwatched() {}
};

// Whether a folder (its full path) is kept out of the watch, with everything below it:
// what the user excluded. Called on the watcher's thread.
using FolderFilter = std::function<bool(const std::string& folder)>;

// Called on the watcher's thread when reports begin to wait after none did. It must return
// promptly: the owner is expected to schedule TakeReport calls on its own thread.
using WakeOwner = std::function<void()>;

// Starts watching every folder below each of the folders, reporting only the changes whose
// kind is in the set (overflows and warnings always). Throws FileError, holding nothing,
// when the list is empty or a listed folder cannot be watched; WatcherLimitError when the
// system gives no watcher. A folder that the system's limit on watches or a permission
// keeps from being watched, listed or not, is left unwatched instead.
// The skipped folders, each known by its identity, are left out with everything below them
// wherever they turn up in the tree: the program's own copies and data files are there. The
// excluded folders are not watched where the platform watches folder by folder (Linux):
// each watch is one of a limited number; elsewhere the owner drops their reports.
std::unique_ptr<ChangeWatcher> StartChangeWatcher(const std::vector<std::string>& folders,
                                                  TShellNotifyEvents events, WakeOwner wake,
                                                  const std::vector<std::string>& skippedFolders = {},
                                                  const FolderFilter& excluded = {});

}  // namespace replivo::platform
