#include "platform/linux/InotifyTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <utility>

#include "platform/DataFolder.h"
#include "platform/FileSystem.h"

namespace replivo::platform {

namespace {

constexpr const char* kWatchLimitName = "fs.inotify.max_user_watches";

std::string WatchLimitValue() {
  std::ifstream file("/proc/sys/fs/inotify/max_user_watches");
  std::string value;
  if (!(file >> value)) value = "unknown";
  return value;
}

// "limit fs.inotify.max_user_watches (8192) is reached"
std::string WatchLimitReached() {
  return std::string("limit ") + kWatchLimitName + " (" + WatchLimitValue() + ") is reached";
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool IsFolderEntry(const dirent& entry, int dirFd) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  // Some file systems do not fill in the type; a link must not count as its target.
  struct stat info {};
  return fstatat(dirFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

std::string WatchFailureText(const std::string& folder, int error) {
  const std::string reason =
      error == ENOSPC ? "The " + WatchLimitReached() + "." : SystemErrorText(error);
  return "Cannot watch folder \"" + folder + "\". " + reason;
}

InotifyTree::InotifyTree(std::vector<std::string> roots, std::uint32_t eventMask,
                         std::vector<std::string> skippedFolders)
    : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      roots_(std::move(roots)),
      eventMask_(eventMask),
      skippedPaths_(std::move(skippedFolders)) {
  if (!inotify_) throw FileError("Cannot start watching folders. " + SystemErrorText(errno));
}

bool InotifyTree::IsSkipped(const std::string& folder) {
  if (skippedPaths_.empty()) return false;
  // Looked up afresh: a skipped folder may be made, or made anew, after the start.
  skipped_.clear();
  for (const std::string& path : skippedPaths_) {
    if (const std::optional<FolderIdentity> identity = IdentityOfFolder(path)) skipped_.push_back(*identity);
  }
  if (skipped_.empty()) return false;
  const std::optional<FolderIdentity> identity = IdentityOfFolder(folder);
  return identity && std::find(skipped_.begin(), skipped_.end(), *identity) != skipped_.end();
}

bool InotifyTree::IsSkippedEntry(int dirFd, const dirent& entry) const {
  // The entry's inode number tells most folders apart without a look at each.
  const auto sameInode = [&](const FolderIdentity& skipped) { return entry.d_ino == skipped.inode; };
  if (std::none_of(skipped_.begin(), skipped_.end(), sameInode)) return false;
  struct stat info {};
  if (fstatat(dirFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const FolderIdentity identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return std::find(skipped_.begin(), skipped_.end(), identity) != skipped_.end();
}

bool InotifyTree::IsRoot(const std::string& folder) const {
  return std::find(roots_.begin(), roots_.end(), folder) != roots_.end();
}

void InotifyTree::WatchRoots(ReportBatch& batch) {
  for (const std::string& root : roots_) {
    if (const int error = WatchRoot(root, batch); error != 0) {
      throw FileError(WatchFailureText(root, error));
    }
  }
}

int InotifyTree::WatchRoot(const std::string& root, ReportBatch& batch) {
  if (IsSkipped(root)) return 0;
  // The user chose this folder by its name; if that name is a link, the link is meant.
  const int watch = inotify_add_watch(inotify_.get(), root.c_str(), eventMask_ | IN_ONLYDIR);
  if (watch < 0) return errno;
  // Listed twice, or below another listed folder: its tree is being watched already.
  if (tree_.FolderOf(watch) != nullptr) return 0;
  tree_.Add(watch, root);
  std::vector<std::string> subfolders;
  ListFolder(root, true, Walk::Quiet, batch, subfolders);
  WatchFolders(std::move(subfolders), Walk::Quiet, batch);
  return 0;
}

bool InotifyTree::WatchReturned(const std::string& root, ReportBatch& batch) {
  const int error = WatchRoot(root, batch);
  if (error == ENOSPC) WarnWatchLimit(root, batch);
  return error == 0 && Watches(root);
}

void InotifyTree::Appeared(const std::string& folder, ReportBatch& batch) {
  if (IsSkipped(folder)) return;
  WatchFolders({folder}, Walk::ReportCreated, batch);
}

void InotifyTree::WatchFolders(std::vector<std::string> pending, Walk walk, ReportBatch& batch) {
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    if (WatchFolder(folder, walk, batch)) ListFolder(folder, false, walk, batch, pending);
  }
}

bool InotifyTree::WatchFolder(const std::string& folder, Walk walk, ReportBatch& batch) {
  const int watch =
      inotify_add_watch(inotify_.get(), folder.c_str(), eventMask_ | IN_ONLYDIR | IN_DONT_FOLLOW);
  if (watch < 0) {
    const int error = errno;
    // Gone again, or a link put in its place: nothing to report. Otherwise the folder is
    // there but unwatched, and its appearance is still news.
    const bool there = error != ENOENT && error != ENOTDIR && error != ELOOP;
    if (error == ENOSPC) {
      WarnWatchLimit(folder, batch);
    } else if (there) {
      // A path too long for the system, say: what changes below it would go unseen.
      batch.Warning(WatchFailureText(folder, error));
    }
    if (walk == Walk::ReportCreated && there) batch.Change(neMkDir, folder);
    return false;
  }
  if (const std::string* known = tree_.FolderOf(watch)) {
    // Already watched and listed by an earlier walk: everything below it is known.
    if (*known == folder) return false;
    // The folder reached us under a new name without a rename being seen.
    const std::string previous = *known;
    tree_.Rename(previous, folder);
  } else {
    tree_.Add(watch, folder);
  }
  if (walk == Walk::ReportCreated) batch.Change(neMkDir, folder);
  return true;
}

void InotifyTree::ListFolder(const std::string& folder, bool followLink, Walk walk,
                             ReportBatch& batch, std::vector<std::string>& pending) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  const int fd = open(folder.c_str(), flags);
  if (fd < 0) return;
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    close(fd);
    return;
  }
  const bool reportFiles = walk == Walk::ReportCreated && batch.Wants(neCreate);
  while (const dirent* entry = readdir(dir.get())) {
    if (IsDotOrDotDot(entry->d_name)) continue;
    if (IsFolderEntry(*entry, fd)) {
      if (!IsSkippedEntry(fd, *entry)) pending.push_back(JoinPath(folder, entry->d_name));
    } else if (reportFiles) {
      batch.Change(neCreate, JoinPath(folder, entry->d_name));
    }
  }
}

void InotifyTree::Renamed(const std::string& oldFolder, const std::string& newFolder) {
  tree_.Rename(oldFolder, newFolder);
}

void InotifyTree::Left(const std::string& folder) {
  for (const int watch : tree_.RemoveBelow(folder)) inotify_rm_watch(inotify_.get(), watch);
}

void InotifyTree::Resynchronise(ReportBatch& batch, const std::vector<std::string>& awayRoots) {
  const WatchTree previous = std::exchange(tree_, WatchTree{});
  for (const std::string& root : roots_) {
    if (std::find(awayRoots.begin(), awayRoots.end(), root) != awayRoots.end()) continue;
    // A listed folder that is gone now is simply no longer watched.
    if (WatchRoot(root, batch) == ENOSPC) WarnWatchLimit(root, batch);
  }
  for (const int watch : previous.Watches()) {
    if (tree_.FolderOf(watch) == nullptr) inotify_rm_watch(inotify_.get(), watch);
  }
}

void InotifyTree::WarnWatchLimit(const std::string& folder, ReportBatch& batch) {
  if (std::exchange(limitReported_, true)) return;
  batch.Warning("Cannot watch folder \"" + folder + "\" nor any further folder: the " +
                WatchLimitReached() +
                ". Changes in the folders left unwatched are not reported.");
}

}  // namespace replivo::platform
