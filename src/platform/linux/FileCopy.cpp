/*
 * Copies one regular file to a place below the storage folder so that the target is either
 * replaced whole or left alone. The contents go to a temporary file beside the target, which takes
 * over the source's times and permissions and is then renamed, provided the source's size and
 * modification time held still meanwhile. The target's folder is opened once, and the temporary
 * file and the target are both named relative to that descriptor. The inner steps return 0 or an
 * error number, and the first error decides the result.
 */
#include "platform/FileCopy.h"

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
namespace {

// Opens the target's folder one name at a time below the storage folder, refusing links,
// so that a link placed inside the storage folder cannot lead a copy elsewhere.
// Returns the folder or sets errno.
UniqueFd OpenTargetFolder(const CopyTarget& target, bool createMissing) {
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
      // Another run may have made the folder since the open above. EEXIST therefore goes on to the
      // second open, which still refuses a link or a plain file of that name.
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
    // A write may take less than it was offered: if 1,000,000 of 1,048,576 bytes went out, the
    // next turn offers the remaining 48,576.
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

// Copies the contents: a shared-extent clone where the file system offers one, else an
// in-kernel copy, else plain reads and writes. Returns 0 or an error number.
int CopyContents(int in, int out, std::int64_t sourceSize) {
  if (ioctl(out, FICLONE, in) == 0) return 0;

  bool copiedAny = false;
  for (;;) {
    // The null offsets make the call use and advance both files' own positions, so each turn goes
    // on where the last ended. A file of 2.5 GiB takes at least three calls, then one that returns
    // 0.
    const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (copied > 0) {
      copiedAny = true;
      continue;
    }
    if (copied == 0) {
      // Some file systems report end of file at once for files they cannot offload.
      if (!copiedAny && sourceSize > 0) break;
      return 0;
    }
    if (errno == EINTR) continue;
    const bool offloadRefused = errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                                errno == EINVAL || errno == EBADF || errno == ETXTBSY;
    // A refusal counts only before the first byte, while both positions are still at the start and
    // plain reads and writes can take over from there. After that, an error is a real one.
    if (copiedAny || !offloadRefused) return errno;
    break;
  }
  return CopyByReadWrite(in, out);
}

// The times come after the contents, since a later write would move the modification time again.
// The mask drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755.
int KeepTimesAndPermissions(int out, const struct stat& source) {
  if (fchmod(out, source.st_mode & 0777) != 0) return errno;
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  if (futimens(out, times) != 0) return errno;
  return 0;
}

// The access time is left out, as reading the source can itself change it.
bool ChangedWhileRead(const struct stat& before, const struct stat& after) {
  return before.st_size != after.st_size || before.st_mtim.tv_sec != after.st_mtim.tv_sec ||
         before.st_mtim.tv_nsec != after.st_mtim.tv_nsec;
}

CopyResult Failure(int error) { return CopyResult{CopyStatus::Failed, SystemErrorText(error), {}}; }

}  // namespace

// The name has 30 characters however long the file's own name is: 14 of prefix and 16 hexadecimal
// digits.
std::string PartialCopyName(const std::string& fileName) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : fileName) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kPartialCopyPrefix) + hex;
}

bool TargetFolderExists(const CopyTarget& target) {
  return static_cast<bool>(OpenTargetFolder(target, false));
}

std::string CreateTargetFolders(const CopyTarget& target) {
  if (OpenTargetFolder(target, true)) return {};
  return SystemErrorText(errno);
}

CopyResult CopyFileToTarget(const std::string& source, const CopyTarget& target) {
  // O_NONBLOCK: opening a pipe that took the file's place must not hang the copy.
  UniqueFd in(open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in) {
    if (errno == ENOENT || errno == ENOTDIR) return CopyResult{CopyStatus::SourceMissing, {}, {}};
    return Failure(errno);
  }
  struct stat before {};
  if (fstat(in.get(), &before) != 0) return Failure(errno);
  // Asked of the open descriptor, not the path, so the answer holds for the very file that is
  // read.
  if (!S_ISREG(before.st_mode)) return CopyResult{CopyStatus::NotRegularFile, {}, {}};

  const UniqueFd folder = OpenTargetFolder(target, false);
  if (!folder) return Failure(errno);

  const std::string partialName = PartialCopyName(target.fileName);
  // A leftover must go first, because O_EXCL below refuses a name that exists.
  if (unlinkat(folder.get(), partialName.c_str(), 0) != 0 && errno != ENOENT) return Failure(errno);
  UniqueFd out(openat(folder.get(), partialName.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return Failure(errno);

  int error = CopyContents(in.get(), out.get(), before.st_size);
  if (error == 0) error = KeepTimesAndPermissions(out.get(), before);
  // Closing can report a write error that came late, so it happens before the rename; an earlier
  // error is kept.
  if (out.close() != 0 && error == 0) error = errno;

  struct stat after {};
  if (error == 0 && fstat(in.get(), &after) != 0) error = errno;
  if (error != 0) {
    unlinkat(folder.get(), partialName.c_str(), 0);
    return Failure(error);
  }
  if (ChangedWhileRead(before, after)) {
    unlinkat(folder.get(), partialName.c_str(), 0);
    return CopyResult{CopyStatus::SourceChanged, {}, {}};
  }
  // Both names are in one folder, so the rename replaces an existing target in a single step.
  if (renameat(folder.get(), partialName.c_str(), folder.get(), target.fileName.c_str()) != 0) {
    error = errno;
    unlinkat(folder.get(), partialName.c_str(), 0);
    return Failure(error);
  }
  return CopyResult{CopyStatus::Copied, {}, StampFromStat(before)};
}

}  // namespace replivo::platform
