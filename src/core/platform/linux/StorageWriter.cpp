#include "platform/StorageWriter.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/FolderBelow.h"
#include "platform/common/PlacementHistory.h"
#include "platform/common/StorageWriterBackend.h"
#include "platform/common/TemporaryNames.h"
#include "platform/common/VersionKeeping.h"
#include "platform/linux/BatchFlushing.h"
#include "platform/linux/KernelCopy.h"
#include "platform/linux/NameKindChange.h"
#include "platform/linux/PartialCopyNote.h"
#include "platform/linux/RenameNoReplace.h"
#include "platform/linux/StatStamp.h"
#include "platform/linux/StorageErrors.h"
#include "platform/linux/TargetFolders.h"
#include "platform/linux/TimesAndPermissions.h"
#include "platform/linux/UniqueFd.h"
#include "platform/linux/VersionKeeper.h"
#include "platform/linux/WrittenCopy.h"

namespace replivo::platform {
namespace {

// True unless the path still names the very file that was read, unchanged: written to
// during the copy, or replaced by another file, both make the copy not the file as it is.
bool ChangedWhileRead(const struct stat& before, const std::string& path) {
  struct stat now {};
  if (stat(path.c_str(), &now) != 0) return true;
  return before.st_dev != now.st_dev || before.st_ino != now.st_ino || before.st_size != now.st_size ||
         before.st_mtim.tv_sec != now.st_mtim.tv_sec || before.st_mtim.tv_nsec != now.st_mtim.tv_nsec;
}

// A batch's share of the descriptors the process may hold: two writers and everything
// else must fit beside each other.
std::size_t FoldersPerBatch() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 8, 16, 4096);
}

// Writes with the calls of Linux: below the storage folder by descriptors of the folders,
// flushed by fdatasync and fsync, or syncfs for a whole batch.
class LinuxStorageWriter final : public StorageWriterBackend {
 public:
  explicit LinuxStorageWriter(std::string notePath) : note_(std::move(notePath)) {}
  ~LinuxStorageWriter() override;

  // A batch holds a descriptor for each folder it wrote into.
  CopyBatchLimits Limits() const override { return {FoldersPerBatch(), FileSystemsFlushWhole()}; }
  CopyResult Copy(const std::string& source, const CopyTarget& target, bool& holdsHandle) override;
  WriteOutcome CreateFolders(const CopyTarget& target) override;
  std::vector<WriteOutcome> PlaceWrittenCopies(BatchFlush flush) override;

 private:
  // Renames the copy over its target, keeping the target as a version first when asked.
  WriteOutcome PlaceCopy(WrittenCopy& copy, BatchFlush flush);

  TargetFolders folders_;
  std::vector<WrittenCopy> written_;
  PartialCopyNote note_;
  KernelCopy kernelCopy_;
  VersionKeeper versionKeeper_;
  std::int64_t placedAtNs_ = 0;  // when the batch being placed became the newest
  const std::uint64_t processId_ = static_cast<std::uint64_t>(getpid());
};

LinuxStorageWriter::~LinuxStorageWriter() {
  // Copies never placed are no backup copies; their owner was told nothing of them.
  for (const WrittenCopy& copy : written_) note_.Remove(*copy.folder, copy.partialName);
  note_.Clear();
}

WriteOutcome LinuxStorageWriter::CreateFolders(const CopyTarget& target) {
  bool nameRefused = false;
  UniqueFd created = OpenFolderChain(target, true, &nameRefused);
  if (!created && errno == ENOTDIR) {
    const int error = KeepFileInTheWay(target);
    if (error != 0) return FaultOf(error);
    created = OpenFolderChain(target, true, &nameRefused);
  }
  if (!created) {
    const int error = errno;
    if (error == EXDEV || DriveGoneError(error) || !StorageFolderOpens(target)) {
      return {WriteFault::StorageGone, SystemErrorText(error)};
    }
    return {nameRefused ? WriteFault::NameNotHeld : WriteFault::Failed, SystemErrorText(error), DriveFullError(error)};
  }
  folders_.Made(target, std::move(created));
  return {};
}

CopyResult LinuxStorageWriter::Copy(const std::string& source, const CopyTarget& target, bool& holdsHandle) {
  RemoveKeptPartialCopies();
  // O_NONBLOCK: opening a pipe that took the file's place must not hang the copy.
  UniqueFd in(open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in) {
    if (errno == ENOENT || errno == ENOTDIR) return CopyResult{CopyStatus::SourceMissing, {}, {}};
    return CopyFailure(errno);
  }
  struct stat before {};
  if (fstat(in.get(), &before) != 0) return CopyFailure(errno);
  // A folder of that name is no file to copy.
  if (S_ISDIR(before.st_mode)) return CopyResult{CopyStatus::SourceMissing, {}, {}};
  if (!S_ISREG(before.st_mode)) return CopyResult{CopyStatus::NotRegularFile, {}, {}};

  const std::shared_ptr<OpenFolder> openFolder = folders_.CopyFolder(target);
  if (!openFolder) {
    // A stat of the storage folder may still answer from a cache while nothing on its
    // drive opens any more.
    const int error = errno;
    if (error == EXDEV || DriveGoneError(error) || !StorageFolderOpens(target)) {
      return CopyResult{CopyStatus::StorageGone, {}, {}};
    }
    return CopyResult{CopyStatus::FolderMissing, SystemErrorText(error), {}};
  }
  const int folder = openFolder->fd.get();
  // Through a link or a mount the target can be the source itself: the copy would be
  // renamed over the very file it was read from.
  bool noTargetSeen = false;
  if (openFolder->device == before.st_dev) {
    struct stat existing {};
    if (fstatat(folder, target.fileName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      if (existing.st_dev == before.st_dev && existing.st_ino == before.st_ino) {
        return CopyResult{CopyStatus::TargetIsSource, {}, {}};
      }
    } else {
      noTargetSeen = errno == ENOENT;
    }
  }

  const std::string partialName = PartialCopyName(processId_, TakePartialCopyNumber());
  note_.Note(*openFolder);
  const int createFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const mode_t mode = before.st_mode & 0777;
  UniqueFd out(openat(folder, partialName.c_str(), createFlags, mode));
  if (!out && errno == EEXIST) {
    // Left by a copy that was cut off in an earlier process of the same id; never a backup
    // copy, and no writer of this process has the name.
    unlinkat(folder, partialName.c_str(), 0);
    out.reset(openat(folder, partialName.c_str(), createFlags, mode));
  }
  if (!out) {
    const int error = errno;
    if (DriveGoneError(error)) return CopyResult{CopyStatus::StorageGone, {}, {}};
    return CopyFailure(error);
  }

  int error = kernelCopy_.Contents(in.get(), out.get(), before);
  if (error == 0) error = KeepTimesAndPermissions(out.get(), before);
  if (out.close() != 0 && error == 0) error = errno;

  if (error != 0) {
    note_.Remove(*openFolder, partialName);
    // A read of the source can fail with the same errors: the storage folder tells.
    if (DriveGoneError(error) && !StorageFolderOpens(target)) return CopyResult{CopyStatus::StorageGone, {}, {}};
    return CopyFailure(error);
  }
  if (ChangedWhileRead(before, source)) {
    note_.Remove(*openFolder, partialName);
    return CopyResult{CopyStatus::SourceChanged, {}, {}};
  }
  holdsHandle = written_.empty() || written_.back().folder != openFolder;
  WrittenCopy written;
  written.folder = openFolder;
  written.partialName = partialName;
  written.fileName = target.fileName;
  written.noTargetSeen = noTargetSeen;
  written.keepVersions = target.keepVersions;
  written.versionsMirror = VersionsMirrorOf(target);
  written.size = before.st_size;
  written.modifiedNs = std::int64_t{before.st_mtim.tv_sec} * 1'000'000'000 + before.st_mtim.tv_nsec;
  written_.push_back(std::move(written));
  return CopyResult{CopyStatus::Written, {}, StampFromStat(before)};
}

std::vector<WriteOutcome> LinuxStorageWriter::PlaceWrittenCopies(BatchFlush flush) {
  std::vector<WriteOutcome> outcomes(written_.size());
  if (!written_.empty()) {
    note_.Flush();
    FlushWrittenData(written_, outcomes, flush);
    // The moment the batch's copies became the newest: the name of each version they
    // replace, and the history's lines.
    placedAtNs_ = HistoryNowNs();
    for (std::size_t i = 0; i < written_.size(); ++i) {
      WrittenCopy& copy = written_[i];
      if (outcomes[i].Done()) outcomes[i] = PlaceCopy(copy, flush);
      if (!outcomes[i].Done()) note_.Remove(*copy.folder, copy.partialName);
    }
    RecordPlacements(written_, outcomes, placedAtNs_, flush == BatchFlush::EachFile);
    FlushFolderEntries(written_, outcomes, flush);
  }
  written_.clear();
  note_.Clear();
  return outcomes;
}

WriteOutcome LinuxStorageWriter::PlaceCopy(WrittenCopy& copy, BatchFlush flush) {
  const int folder = copy.folder->fd.get();
  if (copy.keepVersions && copy.noTargetSeen) {
    // Still nothing there: nothing to keep as a version, and the copy is in place.
    const int error = RenameWithoutReplacing(folder, copy.partialName.c_str(), folder, copy.fileName.c_str());
    if (error == 0) return {};
    if (error != EEXIST) return RenameFault(folder, copy.partialName, error);
  }
  if (copy.keepVersions) {
    const int error = versionKeeper_.KeepReplaced(copy, placedAtNs_, folders_);
    // The older copy stays as it is: replaced without its version, it would be lost.
    if (error != 0) return FaultOf(error);
  }
  bool placed = renameat(folder, copy.partialName.c_str(), folder, copy.fileName.c_str()) == 0;
  // A folder of the mirror where the copy must go (the source folder became a file) is
  // found only here, so that no copy pays a look for it.
  if (!placed && errno == EISDIR) {
    const int error = RetireFolderInTheWay(copy, placedAtNs_);
    if (error != 0) return FaultOf(error);
    placed = renameat(folder, copy.partialName.c_str(), folder, copy.fileName.c_str()) == 0;
  }
  if (placed) {
    // A large batch flushes its whole file system instead of each folder, and must not
    // hold a descriptor for each file's versions folder until then.
    if (flush == BatchFlush::WholeFileSystem) copy.keptIn.reset();
    return {};
  }
  const WriteOutcome fault = RenameFault(folder, copy.partialName, errno);
  TakeBackKeptVersion(copy);
  return fault;
}

}  // namespace

std::string NextPartialCopyName() { return PartialCopyName(static_cast<std::uint64_t>(getpid()), NextPartialCopyNumber()); }

std::string TakePartialCopyName() { return PartialCopyName(static_cast<std::uint64_t>(getpid()), TakePartialCopyNumber()); }

std::unique_ptr<StorageWriterBackend> NewStorageWriterBackend(std::string notePath) {
  return std::make_unique<LinuxStorageWriter>(std::move(notePath));
}

}  // namespace replivo::platform
