#include "platform/linux/FolderChain.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace replivo::platform {
namespace {

bool Skipped(const std::string& name) { return name.empty() || name == "."; }
bool Refused(const std::string& name) { return name == ".." || name.find('/') != std::string::npos; }

// The kernel refuses any link on the way. Returns an empty handle with errno set; ENOSYS or
// EPERM when the kernel (or a sandbox) does not offer the call.
UniqueFd OpenBelowInOneCall(int root, const std::vector<std::string>& names) {
  std::string relative;
  for (const std::string& name : names) {
    if (Skipped(name)) continue;
    if (!relative.empty()) relative += '/';
    relative += name;
  }
  if (relative.empty()) return UniqueFd(fcntl(root, F_DUPFD_CLOEXEC, 0));
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
  // A link where a folder must be reads as the name-by-name walk reports it.
  if (fd < 0 && errno == ELOOP) errno = ENOTDIR;
  return UniqueFd(static_cast<int>(fd));
}

// A folder that cannot be made although the folder it goes into is open and still there:
// the drive refuses the name. exFAT answers ENOENT for a ':' in it, others EINVAL.
bool FolderNameRefused(int parent, int error) {
  if (error == EINVAL) return true;
  if (error != ENOENT) return false;
  struct stat info {};
  return fstat(parent, &info) == 0 && info.st_nlink > 0;
}

// A missing folder mostly goes into one that is there, a sibling's parent: that parent is
// opened in one call, and only the last folder is made. Empty when that does not serve;
// the walk name by name then tells what is wrong.
UniqueFd MakeLastBelowParent(int root, const std::vector<std::string>& names) {
  auto last = std::find_if(names.rbegin(), names.rend(), [](const std::string& name) { return !Skipped(name); });
  if (last == names.rend()) return UniqueFd();
  const std::vector<std::string> parentNames(names.begin(), last.base() - 1);
  const UniqueFd parent = OpenBelowInOneCall(root, parentNames);
  if (!parent) return UniqueFd();
  if (mkdirat(parent.get(), last->c_str(), 0777) != 0 && errno != EEXIST) return UniqueFd();
  return UniqueFd(openat(parent.get(), last->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

UniqueFd OpenFolderChainBelow(int root, const std::vector<std::string>& names, bool createMissing,
                              bool* nameRefused) {
  for (const std::string& name : names) {
    if (Refused(name)) {
      errno = EINVAL;
      return UniqueFd();
    }
  }
  if (!createMissing) {
    UniqueFd below = OpenBelowInOneCall(root, names);
    if (below || (errno != ENOSYS && errno != EPERM)) return below;
  } else if (UniqueFd made = MakeLastBelowParent(root, names)) {
    return made;
  }
  UniqueFd folder(fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (const std::string& name : names) {
    if (!folder) break;
    if (Skipped(name)) continue;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = openat(folder.get(), name.c_str(), flags);
    // Some drives answer a name they cannot hold with EINVAL even when looking it up.
    if (next < 0 && (errno == ENOENT || errno == EINVAL) && createMissing) {
      if (mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        if (nameRefused != nullptr) *nameRefused = FolderNameRefused(folder.get(), error);
        errno = error;
        return UniqueFd();
      }
      next = openat(folder.get(), name.c_str(), flags);
    }
    folder.reset(next);
  }
  return folder;
}

}  // namespace replivo::platform
