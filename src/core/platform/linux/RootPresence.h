#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/FolderReader.h"

namespace replivo::platform {

// Whether each listed folder is still the folder that is watched under its name, and
// which listed folders are away with their drive. A drive that is unmounted leaves behind
// its bare mount point, or nothing at all; a drive mounted over a watched folder hides it.
// In each case nothing under the name reaches the watch any more, and inotify tells of it
// only when the drive's file system is shut down, so what is under the name is compared
// with what was watched.
class RootPresence {
 public:
  // The listed folder has just been watched: what it is now is what is watched.
  void Watched(const std::string& root);
  // No longer followed here: deleted or moved away, which the watch follows by itself.
  void Forget(const std::string& root);
  // Its drive went away: looked out for until it is watched again.
  void Away(const std::string& root);

  bool IsAway(const std::string& root) const;
  std::vector<std::string> AwayRoots() const;
  // For a watched listed folder: the folder under its name is not the one watched.
  bool Replaced(const std::string& root) const;
  // For one away: a folder is under its name again, and, where the one watched was a
  // mount point, one of a drive mounted there (its bare mount point is not the folder).
  bool Returned(const std::string& root) const;

 private:
  struct Seen {
    FolderIdentity identity;
    bool mountPoint = false;
    bool away = false;
  };

  std::map<std::string, Seen> roots_;
};

// Whether the folder (a link to one is followed) is the top of a file system of its own:
// its parent is on another device.
bool IsMountPoint(const std::string& folder);

}  // namespace replivo::platform
