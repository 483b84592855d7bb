#include "platform/StorageWriter.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/linux/StatStamp.h"
#include "platform/linux/UniqueFd.h"

namespace replivo::platform {

// The folder of the last copy, kept open: a queue is copied in path order, so the next
// file mostly goes to the same folder. It is checked against its path before each use,
// so a folder removed or replaced meanwhile is opened anew.
struct StorageWriter::OpenFolder {
  std::string path;  // the storage folder and the target's folders, as one path
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
};

namespace {

std::string FolderPathOf(const CopyTarget& target) {
  std::string path = target.storageRoot;
  for (const std::string& name : target.folders) {
    if (name.empty() || name == ".") continue;
    path += '/';
    path += name;
  }
  return path;
}

// Opens the target's folder one name at a time below the storage folder, refusing links.
// Returns the folder, or an empty handle with errno set.
UniqueFd OpenFolderChain(const CopyTarget& target, bool createMissing) {
  UniqueFd folder(open(target.storageRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const std::string& name : target.folders) {
    if (!folder) break;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      errno = EINVAL;
      return UniqueFd();
    }
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = openat(folder.get(), name.c_str(), flags);
    if (next < 0 && errno == ENOENT && createMissing) {
      if (mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return UniqueFd();
      next = openat(folder.get(), name.c_str(), flags);
    }
    folder.reset(next);
  }
  return folder;
}

int CopyByReadWrite(int in, int out) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

// Copies the contents by the kernel, and by plain reads and writes where it refuses.
// Returns 0 or an error number.
int CopyContents(int in, int out, std::int64_t size) {
  std::int64_t copied = 0;
  while (copied < size) {
    const ssize_t step = copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(size - copied), 0);
    if (step > 0) {
      copied += step;
      continue;
    }
    // The file got shorter: the caller sees that it changed.
    if (step == 0 && copied > 0) return 0;
    if (step < 0 && errno == EINTR) continue;
    const bool offloadRefused = step == 0 || errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                                errno == EINVAL || errno == EBADF || errno == ETXTBSY;
    if (copied > 0 || !offloadRefused) return errno;
    // Some file systems report the end at once for files they cannot copy in the kernel.
    return CopyByReadWrite(in, out);
  }
  return 0;
}

// A shared-extent clone costs no copying where the file system offers it; a device that
// refused it is not asked again.
int CloneOrCopyContents(int in, int out, const struct stat& source, unsigned long long& cloneRefusedDevice) {
  if (source.st_size == 0) return 0;
  if (cloneRefusedDevice != source.st_dev) {
    if (ioctl(out, FICLONE, in) == 0) return 0;
    if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EXDEV || errno == EINVAL) {
      cloneRefusedDevice = source.st_dev;
    }
  }
  return CopyContents(in, out, source.st_size);
}

// The process's file creation mask, read without changing it.
mode_t CreationMask() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  unsigned mask = 022;
  if (status != nullptr) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    }
    std::fclose(status);
  }
  return static_cast<mode_t>(mask);
}

// The copy was created with the source's permission bits less the creation mask; only
// bits the mask took away need setting again.
int KeepTimesAndPermissions(int out, const struct stat& source) {
  static const mode_t creationMask = CreationMask();
  if ((source.st_mode & 0777 & creationMask) != 0 && fchmod(out, source.st_mode & 0777) != 0) return errno;
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (futimens(out, times) != 0) return errno;
  return 0;
}

// True unless the path still names the very file that was read, unchanged: written to
// during the copy, or replaced by another file, both make the copy not the file as it is.
bool ChangedWhileRead(const struct stat& before, const std::string& path) {
  struct stat now {};
  if (stat(path.c_str(), &now) != 0) return true;
  return before.st_dev != now.st_dev || before.st_ino != now.st_ino || before.st_size != now.st_size ||
         before.st_mtim.tv_sec != now.st_mtim.tv_sec || before.st_mtim.tv_nsec != now.st_mtim.tv_nsec;
}

CopyResult Failure(int error) { return CopyResult{CopyStatus::Failed, SystemErrorText(error), {}}; }

}  // namespace

std::string PartialCopyName(const std::string& fileName) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : fileName) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kPartialCopyPrefix) + hex;
}

StorageWriter::StorageWriter() : lastFolder_(std::make_unique<OpenFolder>()) {}
StorageWriter::~StorageWriter() = default;

std::string StorageWriter::CreateFolders(const CopyTarget& target) {
  if (OpenFolderChain(target, true)) return {};
  return SystemErrorText(errno);
}

CopyResult StorageWriter::Copy(const std::string& source, const CopyTarget& target) {
  // O_NONBLOCK: opening a pipe that took the file's place must not hang the copy.
  UniqueFd in(open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in) {
    if (errno == ENOENT || errno == ENOTDIR) return CopyResult{CopyStatus::SourceMissing, {}, {}};
    return Failure(errno);
  }
  struct stat before {};
  if (fstat(in.get(), &before) != 0) return Failure(errno);
  // A folder of that name is no file to copy.
  if (S_ISDIR(before.st_mode)) return CopyResult{CopyStatus::SourceMissing, {}, {}};
  if (!S_ISREG(before.st_mode)) return CopyResult{CopyStatus::NotRegularFile, {}, {}};

  const int folder = Folder(target);
  if (folder < 0) return CopyResult{CopyStatus::FolderMissing, SystemErrorText(errno), {}};

  const std::string partialName = PartialCopyName(target.fileName);
  const int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const mode_t mode = before.st_mode & 0777;
  UniqueFd out(openat(folder, partialName.c_str(), createFlags, mode));
  if (!out && errno == EEXIST) {
    // Left by a copy that was cut off; never a backup copy.
    unlinkat(folder, partialName.c_str(), 0);
    out.reset(openat(folder, partialName.c_str(), createFlags, mode));
  }
  if (!out) return Failure(errno);

  int error = CloneOrCopyContents(in.get(), out.get(), before, cloneRefusedDevice_);
  if (error == 0) error = KeepTimesAndPermissions(out.get(), before);
  if (out.close() != 0 && error == 0) error = errno;

  if (error != 0) {
    unlinkat(folder, partialName.c_str(), 0);
    return Failure(error);
  }
  if (ChangedWhileRead(before, source)) {
    unlinkat(folder, partialName.c_str(), 0);
    return CopyResult{CopyStatus::SourceChanged, {}, {}};
  }
  if (renameat(folder, partialName.c_str(), folder, target.fileName.c_str()) != 0) {
    error = errno;
    unlinkat(folder, partialName.c_str(), 0);
    return Failure(error);
  }
  return CopyResult{CopyStatus::Copied, {}, StampFromStat(before)};
}

int StorageWriter::Folder(const CopyTarget& target) {
  OpenFolder& last = *lastFolder_;
  const std::string path = FolderPathOf(target);
  if (last.fd && last.path == path) {
    struct stat now {};
    if (stat(path.c_str(), &now) == 0 && now.st_dev == last.device && now.st_ino == last.inode) {
      return last.fd.get();
    }
  }
  last.fd = OpenFolderChain(target, false);
  if (!last.fd) return -1;
  struct stat opened {};
  fstat(last.fd.get(), &opened);
  last.path = path;
  last.device = opened.st_dev;
  last.inode = opened.st_ino;
  return last.fd.get();
}

}  // namespace replivo::platform
