/*
 * Keeps two maps in step, one from watch to folder and one from folder to watch. Only Add and
 * Forget change them; Rename and RemoveBelow collect a subtree through FoldersBelow, then call
 * those two for each folder. When two watches name one path, the path leads to the later one.
 */
#include "platform/linux/WatchTree.h"

namespace replivo::platform {

namespace {

// What every path below the folder starts with.
std::string PrefixBelow(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + '/';
}

}  // namespace

void WatchTree::Add(int watch, const std::string& folder) {
  if (auto known = folders_.find(watch); known != folders_.end()) {
    auto entry = watches_.find(known->second);
    if (entry != watches_.end() && entry->second == watch) watches_.erase(entry);
  }
  folders_[watch] = folder;
  watches_[folder] = watch;
}

const std::string* WatchTree::FolderOf(int watch) const {
  auto known = folders_.find(watch);
  return known == folders_.end() ? nullptr : &known->second;
}

int WatchTree::WatchOf(const std::string& folder) const {
  auto known = watches_.find(folder);
  return known == watches_.end() ? -1 : known->second;
}

void WatchTree::Forget(int watch) {
  auto known = folders_.find(watch);
  if (known == folders_.end()) return;
  auto entry = watches_.find(known->second);
  // A later watch may have taken over this path; its entry must stay.
  if (entry != watches_.end() && entry->second == watch) watches_.erase(entry);
  folders_.erase(known);
}

std::vector<std::string> WatchTree::FoldersBelow(const std::string& folder) const {
  std::vector<std::string> found;
  if (watches_.contains(folder)) found.push_back(folder);
  const std::string prefix = PrefixBelow(folder);
  // Starting at "/a/" rather than "/a" passes over siblings such as "/a-b", which sort between the
  // two.
  for (auto entry = watches_.lower_bound(prefix);
       entry != watches_.end() && entry->first.starts_with(prefix); ++entry) {
    // A folder given with a trailing slash equals its own prefix and was already added above.
    if (entry->first != folder) found.push_back(entry->first);
  }
  return found;
}

void WatchTree::Rename(const std::string& oldFolder, const std::string& newFolder) {
  // The list holds copies, so Add can change the map during the loop.
  for (const std::string& folder : FoldersBelow(oldFolder)) {
    const int watch = watches_.at(folder);
    // From "/a" to "/b", "/a/c" keeps its tail "/c" and becomes "/b/c".
    Add(watch, newFolder + folder.substr(oldFolder.size()));
  }
}

std::vector<int> WatchTree::RemoveBelow(const std::string& folder) {
  std::vector<int> removed;
  for (const std::string& below : FoldersBelow(folder)) {
    const int watch = watches_.at(below);
    Forget(watch);
    removed.push_back(watch);
  }
  return removed;
}

std::vector<int> WatchTree::Watches() const {
  std::vector<int> watches;
  watches.reserve(folders_.size());
  for (const auto& [watch, folder] : folders_) watches.push_back(watch);
  return watches;
}

}  // namespace replivo::platform
