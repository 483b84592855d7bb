#pragma once

#include <map>
#include <optional>
#include <string>

struct inotify_event;

namespace replivo::platform {

// Listed folders that were deleted or moved away, waiting to be made again under their
// listed names. A listed folder has no watched parent, so its name is looked out for by a
// watch on the parent that reports only folders made or moved in; that watch is dropped
// once no listed folder waits in it. A parent that is watched already belongs to the
// watched tree, which sees the folder come back by itself.
class RootReturn {
 public:
  explicit RootReturn(int inotify) : inotify_(inotify) {}

  // Starts looking out for the listed folder; nothing happens when its parent cannot be
  // watched (it is gone too) or is in the watched tree.
  void Await(const std::string& root);
  // Stops looking out for it.
  void Stop(const std::string& root);
  bool Owns(int watch) const { return parents_.count(watch) != 0; }
  // The listed folder that the event on an owned watch shows made again, if any; it is no
  // longer waited for.
  std::optional<std::string> Returned(const inotify_event& event);

 private:
  int inotify_;
  std::map<int, std::string> parents_;  // parent folder by watch
  std::map<std::string, int> waiting_;  // watch of its parent by listed folder
};

}  // namespace replivo::platform
