#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ShellNotifyEvents.h"

namespace replivo::platform {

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
  };

  Type type = Type::Change;
  TShellNotifyEvent kind = neOther;
  std::string path1;  // full path; the text of a Warning; the listed folder gone or back
  std::string path2;  // the new path of a rename; empty otherwise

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
};

// Called on the watcher's thread when reports begin to wait after none did. It must return
// promptly: the owner is expected to schedule TakeReport calls on its own thread.
using WakeOwner = std::function<void()>;

// Starts watching every folder below each of the folders, reporting only the changes whose
// kind is in the set (overflows and warnings always). Throws FileError, holding nothing,
// when the list is empty or a listed folder cannot be watched.
// The skipped folders, each known by its identity, are left out with everything below them
// wherever they turn up in the tree: the program's own copies and data files are there.
std::unique_ptr<ChangeWatcher> StartChangeWatcher(const std::vector<std::string>& folders,
                                                  TShellNotifyEvents events, WakeOwner wake,
                                                  const std::vector<std::string>& skippedFolders = {});

}  // namespace replivo::platform
