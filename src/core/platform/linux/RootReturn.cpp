/*
 * Watches the parents of vanished listed folders through inotify and tells when one appears again
 * under its name. Await ties a folder to its parent's watch, Returned matches events against the
 * waiting paths, and Stop lets go. Folders with the same parent share one watch, which is dropped
 * when the last of them stops waiting.
 */
#include "platform/linux/RootReturn.h"

#include <sys/inotify.h>

#include <algorithm>

#include "platform/DataFolder.h"

namespace replivo::platform {

void RootReturn::Await(const std::string& root) {
  if (waiting_.count(root) != 0) return;
  const std::string parent = ParentFolderOf(root);
  if (parent.empty() || parent == root) return;
  // IN_MASK_CREATE: a parent already watched is the tree's, and its mask must stay.
  const int watch =
      inotify_add_watch(inotify_, parent.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_MASK_CREATE);
  if (watch < 0) {
    // Our own look-out on this parent for another listed folder.
    const auto known = std::find_if(parents_.begin(), parents_.end(),
                                    [&](const auto& entry) { return entry.second == parent; });
    // With /a/x already waiting, adding a watch for /a/y fails on the same parent, and /a/y joins
    // the watch of /a/x.
    if (known != parents_.end()) waiting_[root] = known->first;
    return;
  }
  parents_[watch] = parent;
  waiting_[root] = watch;
}

void RootReturn::Stop(const std::string& root) {
  const auto found = waiting_.find(root);
  if (found == waiting_.end()) return;
  const int watch = found->second;
  waiting_.erase(found);
  // The folder itself is already erased, so only others on the same watch count here.
  const bool stillUsed = std::any_of(waiting_.begin(), waiting_.end(),
                                     [&](const auto& entry) { return entry.second == watch; });
  if (stillUsed) return;
  parents_.erase(watch);
  inotify_rm_watch(inotify_, watch);
}

std::optional<std::string> RootReturn::Returned(const inotify_event& event) {
  const auto parent = parents_.find(event.wd);
  if (parent == parents_.end()) return std::nullopt;
  if ((event.mask & IN_IGNORED) != 0) {
    // The parent went as well: nothing is looked out for there any more.
    std::erase_if(waiting_, [&](const auto& entry) { return entry.second == event.wd; });
    // The kernel has already removed this watch, so inotify_rm_watch is not called.
    parents_.erase(parent);
    return std::nullopt;
  }
  const bool folderMadeOrMovedIn = (event.mask & IN_ISDIR) != 0 && (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
  if (!folderMadeOrMovedIn || event.len == 0) return std::nullopt;
  const std::string folder = JoinPath(parent->second, event.name);
  if (waiting_.count(folder) == 0) return std::nullopt;
  // Stop may erase the entry that parent points to, so parent must not be used after this.
  Stop(folder);
  return folder;
}

}  // namespace replivo::platform
