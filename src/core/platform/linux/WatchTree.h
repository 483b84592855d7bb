#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace replivo::platform {

// Which folder each inotify watch stands for. A watch follows its folder's inode, not its
// path, so when a folder is renamed the paths of it and of everything below it must be
// moved here, and when it leaves the watched tree its watches must be dropped.
class WatchTree {
 public:
  // Records the watch for the folder. A path recorded before for this watch is forgotten;
  // a watch recorded before for this path keeps its own entry until Forget, because the
  // kernel still reports for it until then.
  void Add(int watch, const std::string& folder);
  // The folder of the watch, or null when the watch is unknown.
  const std::string* FolderOf(int watch) const;
  // The watch recorded for the folder, or -1.
  int WatchOf(const std::string& folder) const;
  // The kernel has dropped the watch.
  void Forget(int watch);
  // The folder moved to newFolder, taking everything below it along.
  void Rename(const std::string& oldFolder, const std::string& newFolder);
  // Forgets the folder and everything below it; gives their watches.
  std::vector<int> RemoveBelow(const std::string& folder);
  std::vector<int> Watches() const;
  std::size_t Count() const { return folders_.size(); }

 private:
  // Keys equal to the folder or below it.
  std::vector<std::string> FoldersBelow(const std::string& folder) const;

  std::unordered_map<int, std::string> folders_;  // by watch
  std::map<std::string, int> watches_;            // by folder; sorted, so a subtree is a range
};

}  // namespace replivo::platform
