#include "platform/StorageWriter.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/DataFolder.h"
#include "platform/FolderBelow.h"
#include "platform/common/NotedFolders.h"
#include "platform/common/PlacementHistory.h"
#include "platform/common/StorageWriterBackend.h"
#include "platform/common/TemporaryNames.h"
#include "platform/common/HistoryRecord.h"
#include "platform/common/VersionKeeping.h"
#include "platform/common/VersionNames.h"
#include "platform/win/WinText.h"

namespace replivo::platform {
namespace {

// The folder of the last copy: a queue is copied in path order, so the next file mostly
// goes to the same folder, which is then not looked at name by name again.
struct OpenFolder {
  std::string path;  // the storage folder and the target's folders, as one path
  std::uint64_t notedInBatch = 0;  // the batch whose note names this folder, 0 for none
};

// A copy written beside its target, still open: its data is flushed when the batch is
// placed, so that one wait serves the whole copy rather than a wait per write.
struct WrittenCopy {
  std::shared_ptr<OpenFolder> folder;
  std::string partialName;
  std::string fileName;
  std::shared_ptr<UniqueHandle> file;
  // Where the copy it replaces is kept, as a folder chain below the storage folder; none
  // when versions are not kept.
  std::optional<CopyTarget> versionFolder;
  // The mirror of the copy's folder in the versions folder, which holds its history record.
  CopyTarget versionsMirror;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  // Set once placed: the name of the version kept of the copy it replaced, or whether that
  // copy held the same bytes.
  std::string versionName;
  bool sameBytes = false;
};

// A batch keeps each copy's handle open until it is placed.
constexpr std::size_t kBatchHandles = 256;

// The attributes a copy keeps; the others (compression, encryption, sparseness) belong
// to how the storage folder's drive keeps files.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::string FolderPathOf(const CopyTarget& target) {
  std::string path = target.storageRoot;
  for (const std::string& name : target.folders) {
    if (name.empty() || name == ".") continue;
    path = JoinPath(path, name);
  }
  return path;
}

std::string TextOf(DWORD error) { return SystemErrorText(static_cast<int>(error)); }

CopyResult Failure(DWORD error) {
  return CopyResult{CopyStatus::Failed, TextOf(error), {}, error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL};
}

// Errors that tell of the drive rather than of one file: pulled out, or its network
// connection lost; and a name the drive's file system refuses.
WriteOutcome FaultOf(DWORD error) {
  switch (error) {
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
      return {WriteFault::StorageGone, TextOf(error)};
    case ERROR_INVALID_NAME:
      return {WriteFault::NameNotHeld, TextOf(error)};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return {WriteFault::Failed, TextOf(error), true};
    default:
      return {WriteFault::Failed, TextOf(error)};
  }
}

// What the path names itself, links not followed.
DWORD OwnAttributes(const std::string& path) { return GetFileAttributesW(SystemPath(path).c_str()); }

bool IsRealFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The target's folder below the storage folder, name by name: a link or a junction on the
// way is never followed, so nothing is written outside the storage folder. Returns 0, or
// why the folder cannot be used: ERROR_PATH_NOT_FOUND for a folder to create.
DWORD CheckFolderChain(const CopyTarget& target, bool createMissing) {
  if (!IsRealFolder(OwnAttributes(target.storageRoot)) && !FolderExists(target.storageRoot)) {
    return ERROR_PATH_NOT_FOUND;
  }
  std::string path = target.storageRoot;
  for (const std::string& name : target.folders) {
    if (name.empty() || name == ".") continue;
    if (name == "..") return ERROR_INVALID_NAME;
    path = JoinPath(path, name);
    DWORD attributes = OwnAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return error;
      if (!createMissing) return ERROR_PATH_NOT_FOUND;
      if (CreateDirectoryW(SystemPath(path).c_str(), nullptr) == 0 && GetLastError() != ERROR_ALREADY_EXISTS) {
        return GetLastError();
      }
      attributes = OwnAttributes(path);
    }
    // A file or a link where a folder must be.
    if (!IsRealFolder(attributes)) return ERROR_DIRECTORY;
  }
  return 0;
}

// The volume the storage folder lies on, as its serial number.
std::uint64_t VolumeOf(const std::string& path) {
  UniqueHandle folder(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!folder || GetFileInformationByHandle(folder.get(), &info) == 0) return 0;
  return info.dwVolumeSerialNumber;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow && a.nFileSizeHigh == b.nFileSizeHigh &&
         a.nFileSizeLow == b.nFileSizeLow && a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime &&
         a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime;
}

// True when the path names the very file of that information: the same volume and file
// index, reached through a link, a junction or a mount. Links are not followed at the name
// itself: a link there is replaced by the copy, not written through.
bool IsSameFileAs(const std::string& path, const BY_HANDLE_FILE_INFORMATION& source) {
  UniqueHandle file(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || GetFileInformationByHandle(file.get(), &info) == 0) return false;
  return info.dwVolumeSerialNumber == source.dwVolumeSerialNumber && info.nFileIndexHigh == source.nFileIndexHigh &&
         info.nFileIndexLow == source.nFileIndexLow;
}

// True unless the path still names the very file that was read, unchanged.
bool ChangedWhileRead(const BY_HANDLE_FILE_INFORMATION& before, const std::string& path) {
  UniqueHandle file(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  BY_HANDLE_FILE_INFORMATION now{};
  if (!file || GetFileInformationByHandle(file.get(), &now) == 0) return true;
  return !SameFile(before, now);
}

// Returns 0 or the error.
DWORD CopyContents(HANDLE in, HANDLE out) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    DWORD got = 0;
    if (ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) == 0) return GetLastError();
    if (got == 0) return 0;
    for (DWORD done = 0; done < got;) {
      DWORD put = 0;
      if (WriteFile(out, buffer.data() + done, got - done, &put, nullptr) == 0) return GetLastError();
      done += put;
    }
  }
}

// The source's times and attributes, set through the copy's handle once its data is
// written: the handle keeps its right to flush even with the read-only attribute set.
DWORD KeepTimesAndAttributes(HANDLE out, const BY_HANDLE_FILE_INFORMATION& source) {
  FILE_BASIC_INFO basic{};
  basic.CreationTime.LowPart = source.ftCreationTime.dwLowDateTime;
  basic.CreationTime.HighPart = static_cast<LONG>(source.ftCreationTime.dwHighDateTime);
  basic.LastAccessTime.LowPart = source.ftLastAccessTime.dwLowDateTime;
  basic.LastAccessTime.HighPart = static_cast<LONG>(source.ftLastAccessTime.dwHighDateTime);
  basic.LastWriteTime.LowPart = source.ftLastWriteTime.dwLowDateTime;
  basic.LastWriteTime.HighPart = static_cast<LONG>(source.ftLastWriteTime.dwHighDateTime);
  basic.ChangeTime = basic.LastWriteTime;
  basic.FileAttributes = source.dwFileAttributes & kKeptAttributes;
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (SetFileInformationByHandle(out, FileBasicInfo, &basic, sizeof basic) == 0) return GetLastError();
  return 0;
}

// Removes a file of the program's own, also when a copy made it read-only.
void RemoveOwnFile(const std::wstring& path) {
  if (DeleteFileW(path.c_str()) != 0) return;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(path.c_str());
}

// The folder chain of a copy's versions: the folder named after the file in the mirror of
// the copy's folder.
CopyTarget VersionFolderOf(const CopyTarget& target) {
  CopyTarget versions = VersionsMirrorOf(target);
  versions.folders.push_back(target.fileName);
  return versions;
}

UniqueHandle OpenToRead(const std::wstring& path) {
  return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
}

// A file read by its handle from the start.
class HandleReader final : public ByteReader {
 public:
  explicit HandleReader(HANDLE file) : file_(file) {}
  bool Read(char* buffer, std::size_t size, std::size_t& got) override {
    DWORD step = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(file_, buffer, wanted, &step, nullptr) == 0) return error_ = GetLastError(), false;
    got = step;
    return true;
  }
  DWORD Error() const { return error_; }

 private:
  HANDLE file_;
  DWORD error_ = 0;
};

// Whether both files hold the same bytes; error is set when one cannot be read.
ByteComparison CompareFiles(const std::wstring& a, const std::wstring& b, DWORD& error) {
  UniqueHandle left = OpenToRead(a);
  UniqueHandle right = OpenToRead(b);
  if (!left || !right) {
    error = GetLastError();
    return ByteComparison::ReadFailed;
  }
  HandleReader leftBytes(left.get());
  HandleReader rightBytes(right.get());
  const ByteComparison compared = CompareBytes(leftBytes, rightBytes);
  if (compared == ByteComparison::ReadFailed) error = leftBytes.Error() != 0 ? leftBytes.Error() : rightBytes.Error();
  return compared;
}

// Errors by which a drive says it has no hard links (FAT, exFAT, some network drives), or
// a file has as many as the drive allows.
bool NoHardLinksError(DWORD error) {
  return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_TOO_MANY_LINKS ||
         error == ERROR_INVALID_PARAMETER;
}

// The replaced copy as a version: its path, and whether it was moved there (else linked).
struct KeptCopy {
  std::wstring path;
  bool moved = false;
};

// Keeps the copy at target as a version, replaced at replacedNs, before partial replaces
// it, unless it holds the same bytes (then sameBytes is set). A hard link leaves it at its
// place until the move replaces it in one step; where the drive has no hard links, and for
// a read-only copy (whose attribute a link would share with the copy made writable for its
// replacement), it is moved to its version name first, so it is at one of the two places at
// every moment. Returns 0 or the error; the copy at target is then where it was.
DWORD KeepAsVersion(const CopyTarget& versionFolder, const std::wstring& target, const std::wstring& partial,
                    std::int64_t replacedNs, WrittenCopy& copy, std::optional<KeptCopy>& kept) {
  WIN32_FILE_ATTRIBUTE_DATA older{};
  if (GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &older) == 0) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
  }
  if ((older.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return 0;
  WIN32_FILE_ATTRIBUTE_DATA newer{};
  if (GetFileAttributesExW(partial.c_str(), GetFileExInfoStandard, &newer) == 0) return GetLastError();
  if (older.nFileSizeHigh == newer.nFileSizeHigh && older.nFileSizeLow == newer.nFileSizeLow) {
    DWORD error = 0;
    const ByteComparison compared = CompareFiles(target, partial, error);
    if (compared == ByteComparison::Same) {
      copy.sameBytes = true;
      return 0;
    }
    if (compared == ByteComparison::ReadFailed) return error;
  }

  const DWORD folderError = CheckFolderChain(versionFolder, true);
  if (folderError != 0) return folderError;
  const std::string folder = FolderPathOf(versionFolder);
  bool tryLink = (older.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
  DWORD error = 0;
  const KeptVersion put = PutUnderFreeName(replacedNs, copy.fileName, [&](const std::string& name) {
    const std::wstring version = SystemPath(JoinPath(folder, name));
    if (tryLink) {
      if (CreateHardLinkW(version.c_str(), target.c_str(), nullptr) != 0) {
        kept = KeptCopy{version, false};
        return PutResult::Done;
      }
      error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return PutResult::NameTaken;
      if (!NoHardLinksError(error)) return PutResult::Failed;
      tryLink = false;
    }
    if (MoveFileExW(target.c_str(), version.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
      kept = KeptCopy{version, true};
      return PutResult::Done;
    }
    error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? PutResult::NameTaken : PutResult::Failed;
  });
  if (put.result == PutResult::NameTaken) return ERROR_ALREADY_EXISTS;
  if (put.result == PutResult::Failed) return error;
  copy.versionName = put.name;
  return 0;
}

// Moves the file at path to the first free version name for replacedNs in the folder.
DWORD MoveToVersion(const std::string& path, const std::string& versionsFolder, const std::string& fileName,
                    std::int64_t replacedNs) {
  DWORD error = 0;
  const KeptVersion put = PutUnderFreeName(replacedNs, fileName, [&](const std::string& name) {
    const std::wstring version = SystemPath(JoinPath(versionsFolder, name));
    // A read-only copy moves as well as any other.
    if (MoveFileExW(SystemPath(path).c_str(), version.c_str(), MOVEFILE_WRITE_THROUGH) != 0) return PutResult::Done;
    error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? PutResult::NameTaken : PutResult::Failed;
  });
  if (put.result == PutResult::NameTaken) return ERROR_ALREADY_EXISTS;
  return put.result == PutResult::Done ? 0 : error;
}

// A copy of a file where one of the target's folders must be: the file's name is now a
// folder's. The copy is kept as that file's version, so that the folder can be made.
DWORD KeepFileInTheWay(const CopyTarget& target) {
  std::string path = target.storageRoot;
  CopyTarget versions{target.storageRoot, {std::string(kVersionsFolderName)}, {}, target.storageDevice};
  for (const std::string& name : target.folders) {
    if (name.empty() || name == ".") continue;
    path = JoinPath(path, name);
    const DWORD attributes = OwnAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return ERROR_DIRECTORY;
    versions.folders.push_back(name);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (const DWORD error = CheckFolderChain(versions, true); error != 0) return error;
    return MoveToVersion(path, FolderPathOf(versions), name, HistoryNowNs());
  }
  return 0;
}

// Every copy below the mirror folder becomes its file's version in the versions folder
// that stands for it; the emptied folders go.
DWORD RetireTree(const std::string& mirror, const CopyTarget& versions, std::int64_t replacedNs) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(SystemPath(JoinPath(mirror, "*")).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  std::vector<std::pair<std::string, DWORD>> entries;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = Utf8(found.cFileName);
      if (name != "." && name != "..") entries.emplace_back(name, found.dwFileAttributes);
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
  }
  for (const auto& [name, attributes] : entries) {
    const std::string path = JoinPath(mirror, name);
    CopyTarget below = versions;
    below.folders.push_back(name);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      if (const DWORD error = RetireTree(path, below, replacedNs); error != 0) return error;
      if (RemoveDirectoryW(SystemPath(path).c_str()) == 0) return GetLastError();
      continue;
    }
    // Temporary files and links planted there are no copies.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || name.starts_with(kPartialCopyPrefix)) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(SystemPath(path).c_str()) == 0
                                                       : DeleteFileW(SystemPath(path).c_str()) == 0) {
        return GetLastError();
      }
      continue;
    }
    if (const DWORD error = CheckFolderChain(below, true); error != 0) return error;
    if (const DWORD error = MoveToVersion(path, FolderPathOf(below), name, replacedNs); error != 0) return error;
  }
  return 0;
}

// A folder of the mirror where the copy must go: the folder's name is now a file's. Its
// copies become versions, the folder's deletion is recorded, and it goes.
DWORD RetireFolderInTheWay(const WrittenCopy& copy, std::int64_t replacedNs) {
  const std::string folder = JoinPath(copy.folder->path, copy.fileName);
  CopyTarget versions = copy.versionsMirror;
  versions.folders.push_back(copy.fileName);
  if (const DWORD error = RetireTree(folder, versions, replacedNs); error != 0) return error;
  if (RemoveDirectoryW(SystemPath(folder).c_str()) == 0) return GetLastError();
  AppendToHistory(copy.versionsMirror, HistoryLine({replacedNs, HistoryEvent::Deleted, 0, 0, copy.fileName}), true);
  return 0;
}

// Writes with the calls of Windows: by paths checked name by name below the storage
// folder, each copy's handle kept open until its batch is flushed file by file.
class WindowsStorageWriter final : public StorageWriterBackend {
 public:
  explicit WindowsStorageWriter(std::string notePath) : notePath_(std::move(notePath)) {}
  ~WindowsStorageWriter() override;

  CopyBatchLimits Limits() const override { return {kBatchHandles, FileSystemsFlushWhole()}; }
  CopyResult Copy(const std::string& source, const CopyTarget& target, bool& holdsHandle) override;
  WriteOutcome CreateFolders(const CopyTarget& target) override;
  std::vector<WriteOutcome> PlaceWrittenCopies(BatchFlush flush) override;

 private:
  std::shared_ptr<OpenFolder> Folder(const CopyTarget& target);
  void NotePartialCopy(OpenFolder& folder);
  void ClearNote();
  void FlushWrittenData(std::vector<WriteOutcome>& outcomes);

  std::shared_ptr<OpenFolder> lastFolder_;
  std::vector<WrittenCopy> written_;
  std::string notePath_;
  int noteFd_ = -1;
  std::uint64_t batchNumber_ = 1;
};

}  // namespace

std::string NextPartialCopyName() { return PartialCopyName(GetCurrentProcessId(), NextPartialCopyNumber()); }

std::string TakePartialCopyName() { return PartialCopyName(GetCurrentProcessId(), TakePartialCopyNumber()); }

WindowsStorageWriter::~WindowsStorageWriter() {
  // Copies never placed are no backup copies; their owner was told nothing of them.
  for (WrittenCopy& copy : written_) {
    copy.file->reset();
    RemoveOwnFile(SystemPath(JoinPath(copy.folder->path, copy.partialName)));
  }
  ClearNote();
  if (noteFd_ >= 0) _close(noteFd_);
}

WriteOutcome WindowsStorageWriter::CreateFolders(const CopyTarget& target) {
  DWORD error = CheckFolderChain(target, true);
  if (error == ERROR_DIRECTORY) {
    error = KeepFileInTheWay(target);
    if (error == 0) error = CheckFolderChain(target, true);
  }
  if (error != 0) return FaultOf(error);
  lastFolder_ = std::make_shared<OpenFolder>();
  lastFolder_->path = FolderPathOf(target);
  return {};
}

std::shared_ptr<OpenFolder> WindowsStorageWriter::Folder(const CopyTarget& target) {
  const std::string path = FolderPathOf(target);
  if (lastFolder_ && lastFolder_->path == path && IsRealFolder(OwnAttributes(path))) return lastFolder_;
  lastFolder_.reset();
  const DWORD error = CheckFolderChain(target, false);
  if (error != 0) {
    SetLastError(error);
    return nullptr;
  }
  lastFolder_ = std::make_shared<OpenFolder>();
  lastFolder_->path = path;
  return lastFolder_;
}

CopyResult WindowsStorageWriter::Copy(const std::string& source, const CopyTarget& target, bool& holdsHandle) {
  const std::wstring sourcePath = SystemPath(source);
  // Others may go on using the file while it is read.
  UniqueHandle in(CreateFileW(sourcePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
      return CopyResult{CopyStatus::SourceMissing, {}, {}};
    }
    // A folder of that name is no file to copy; it cannot be opened as one.
    if (error == ERROR_ACCESS_DENIED && FolderExists(source)) return CopyResult{CopyStatus::SourceMissing, {}, {}};
    return Failure(error);
  }
  // A device or a pipe under that name: nothing to copy.
  if (GetFileType(in.get()) != FILE_TYPE_DISK) return CopyResult{CopyStatus::NotRegularFile, {}, {}};
  BY_HANDLE_FILE_INFORMATION before{};
  if (GetFileInformationByHandle(in.get(), &before) == 0) return Failure(GetLastError());

  if (target.storageDevice != 0 && VolumeOf(target.storageRoot) != target.storageDevice) {
    return CopyResult{CopyStatus::StorageGone, {}, {}};
  }
  const std::shared_ptr<OpenFolder> openFolder = Folder(target);
  if (!openFolder) return CopyResult{CopyStatus::FolderMissing, TextOf(GetLastError()), {}};
  // Through a junction or a mount the target can be the source itself: the copy would be
  // moved over the very file it was read from.
  if (IsSameFileAs(JoinPath(openFolder->path, target.fileName), before)) {
    return CopyResult{CopyStatus::TargetIsSource, {}, {}};
  }

  const std::string partialName = PartialCopyName(GetCurrentProcessId(), TakePartialCopyNumber());
  const std::wstring partialPath = SystemPath(JoinPath(openFolder->path, partialName));
  NotePartialCopy(*openFolder);
  auto create = [&] {
    return UniqueHandle(CreateFileW(partialPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  };
  UniqueHandle out = create();
  if (!out && GetLastError() == ERROR_FILE_EXISTS) {
    // Left by a copy that was cut off in an earlier process of the same id; never a backup
    // copy, and no writer of this process has the name.
    RemoveOwnFile(partialPath);
    out = create();
  }
  if (!out) return Failure(GetLastError());

  DWORD error = CopyContents(in.get(), out.get());
  if (error == 0) error = KeepTimesAndAttributes(out.get(), before);
  in.reset();
  if (error != 0) {
    out.reset();
    RemoveOwnFile(partialPath);
    return Failure(error);
  }
  if (ChangedWhileRead(before, source)) {
    out.reset();
    RemoveOwnFile(partialPath);
    return CopyResult{CopyStatus::SourceChanged, {}, {}};
  }
  holdsHandle = true;
  const std::int64_t size = JoinHalves(before.nFileSizeHigh, before.nFileSizeLow);
  WrittenCopy written;
  written.folder = openFolder;
  written.partialName = partialName;
  written.fileName = target.fileName;
  written.file = std::make_shared<UniqueHandle>(std::move(out));
  if (target.keepVersions) written.versionFolder = VersionFolderOf(target);
  written.versionsMirror = VersionsMirrorOf(target);
  written.size = size;
  written.modifiedNs = UnixNanoseconds(before.ftLastWriteTime);
  written_.push_back(std::move(written));
  return CopyResult{CopyStatus::Written, {},
                    FileStamp{size, UnixNanoseconds(before.ftLastWriteTime),
                              static_cast<std::uint64_t>(JoinHalves(before.nFileIndexHigh, before.nFileIndexLow))}};
}

void WindowsStorageWriter::NotePartialCopy(OpenFolder& folder) {
  if (notePath_.empty() || folder.notedInBatch == batchNumber_) return;
  if (noteFd_ < 0) {
    noteFd_ = _wopen(SystemPath(notePath_).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
  }
  if (noteFd_ < 0) return;
  // The folder, once for each batch: its temporary files are found by their prefix.
  const std::string line = folder.path + "\n";
  // A line that is not written leaves at worst a temporary file behind after a kill.
  [[maybe_unused]] const int written = _write(noteFd_, line.data(), static_cast<unsigned>(line.size()));
  folder.notedInBatch = batchNumber_;
}

void WindowsStorageWriter::ClearNote() {
  ++batchNumber_;
  if (noteFd_ >= 0) [[maybe_unused]] const int cleared = _chsize(noteFd_, 0);
}

void WindowsStorageWriter::FlushWrittenData(std::vector<WriteOutcome>& outcomes) {
  // The note too: a temporary file that reached the disk is found after a power cut.
  if (noteFd_ >= 0) _commit(noteFd_);
  for (std::size_t i = 0; i < written_.size(); ++i) {
    UniqueHandle& file = *written_[i].file;
    if (FlushFileBuffers(file.get()) == 0) outcomes[i] = FaultOf(GetLastError());
    file.reset();
  }
}

std::vector<WriteOutcome> WindowsStorageWriter::PlaceWrittenCopies(BatchFlush) {
  // Every copy is flushed through its own handle: the drive offers no flush of a whole
  // file system that a program may call, and renames are written through.
  std::vector<WriteOutcome> outcomes(written_.size());
  if (!written_.empty()) {
    FlushWrittenData(outcomes);
    // The moment the batch's copies became the newest: the name of each version they
    // replace, and the history's lines.
    const std::int64_t placedAtNs = HistoryNowNs();
    for (std::size_t i = 0; i < written_.size(); ++i) {
      WrittenCopy& copy = written_[i];
      const std::wstring partial = SystemPath(JoinPath(copy.folder->path, copy.partialName));
      const std::wstring target = SystemPath(JoinPath(copy.folder->path, copy.fileName));
      std::optional<KeptCopy> kept;
      const DWORD there = GetFileAttributesW(target.c_str());
      if (outcomes[i].Done() && there != INVALID_FILE_ATTRIBUTES && IsRealFolder(there)) {
        const DWORD error = RetireFolderInTheWay(copy, placedAtNs);
        if (error != 0) outcomes[i] = FaultOf(error);
      }
      if (outcomes[i].Done() && copy.versionFolder) {
        // The older copy stays as it is: replaced without its version, it would be lost.
        const DWORD error = KeepAsVersion(*copy.versionFolder, target, partial, placedAtNs, copy, kept);
        if (error != 0) outcomes[i] = FaultOf(error);
      }
      if (outcomes[i].Done()) {
        // An older copy of a read-only file is read-only too, and the system refuses to
        // replace such a file: it is the program's own copy, made writable for its
        // replacement.
        const DWORD old = GetFileAttributesW(target.c_str());
        if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) != 0 &&
            (old & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          SetFileAttributesW(target.c_str(), old & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        }
        // Write-through: the rename is on disk when the call returns.
        if (MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
          outcomes[i] = FaultOf(GetLastError());
          // The older copy is still the current one: at its place beside its link, or
          // back from the versions folder.
          if (kept && kept->moved) MoveFileExW(kept->path.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
          if (kept && !kept->moved) DeleteFileW(kept->path.c_str());
          copy.versionName.clear();
        }
      }
      if (!outcomes[i].Done()) RemoveOwnFile(partial);
    }
    RecordPlacements(written_, outcomes, placedAtNs, true);
  }
  written_.clear();
  ClearNote();
  return outcomes;
}

WriteOutcome AppendToHistory(const CopyTarget& folder, std::string_view lines, bool flush) {
  const DWORD folderError = CheckFolderChain(folder, true);
  if (folderError != 0) return FaultOf(folderError);
  const std::wstring path = SystemPath(JoinPath(FolderPathOf(folder), std::string(kHistoryRecordName)));
  const auto open = [&](DWORD disposition) {
    return UniqueHandle(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  };
  UniqueHandle record;
  bool created = false;
  // A rewrite holds the record for itself for a moment.
  for (int attempt = 0; attempt < 200 && !record; ++attempt) {
    record = open(OPEN_EXISTING);
    if (!record && GetLastError() == ERROR_FILE_NOT_FOUND) {
      record = open(CREATE_NEW);
      created = static_cast<bool>(record);
      // Another writer made it meanwhile.
      if (!record && GetLastError() == ERROR_FILE_EXISTS) record = open(OPEN_EXISTING);
    }
    if (!record && GetLastError() != ERROR_SHARING_VIOLATION) break;
    if (!record) Sleep(5);
  }
  if (!record) return FaultOf(GetLastError());
  // A link planted in the record's place is no record.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(record.get(), &info) == 0) return FaultOf(GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FaultOf(ERROR_CANT_ACCESS_FILE);
  // A line cut short by a kill is ended first, so that it spoils no line after it.
  bool lastLineUnended = false;
  const std::int64_t size = JoinHalves(info.nFileSizeHigh, info.nFileSizeLow);
  if (!created && size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(size - 1) >> 32);
    char last = '\n';
    DWORD got = 0;
    lastLineUnended = ReadFile(record.get(), &last, 1, &got, &at) != 0 && got == 1 && last != '\n';
  }
  const std::string text = HistoryAppendText(lines, created, lastLineUnended);
  DWORD written = 0;
  if (WriteFile(record.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0) {
    return FaultOf(GetLastError());
  }
  if (flush && FlushFileBuffers(record.get()) == 0) return FaultOf(GetLastError());
  return {};
}

WriteOutcome RewriteHistory(const CopyTarget& folder, const std::function<std::string(std::string_view)>& rewrite) {
  const std::string folderPath = FolderPathOf(folder);
  const std::wstring path = SystemPath(JoinPath(folderPath, std::string(kHistoryRecordName)));
  // Held for itself, so that no writer appends while it is rewritten.
  UniqueHandle record(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!record) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? WriteOutcome{} : FaultOf(error);
  }
  std::string text;
  std::vector<char> piece(65536);
  for (;;) {
    DWORD got = 0;
    if (ReadFile(record.get(), piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr) == 0) {
      return FaultOf(GetLastError());
    }
    if (got == 0) break;
    text.append(piece.data(), got);
  }
  const std::string rewritten = rewrite(text);
  if (rewritten == text) return {};
  const std::wstring partial = SystemPath(JoinPath(folderPath, TakePartialCopyName()));
  UniqueHandle replacement(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!replacement) return FaultOf(GetLastError());
  DWORD written = 0;
  if (WriteFile(replacement.get(), rewritten.data(), static_cast<DWORD>(rewritten.size()), &written, nullptr) == 0 ||
      FlushFileBuffers(replacement.get()) == 0) {
    const DWORD error = GetLastError();
    replacement.reset();
    DeleteFileW(partial.c_str());
    return FaultOf(error);
  }
  replacement.reset();
  record.reset();
  if (MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    const DWORD error = GetLastError();
    DeleteFileW(partial.c_str());
    return FaultOf(error);
  }
  return {};
}

namespace {

// Removes the temporary copies in one folder, found by their prefix.
void RemovePartialCopiesIn(const std::string& folder) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = SystemPath(JoinPath(folder, std::string(kPartialCopyPrefix) + "*"));
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::string> partial;
  do {
    const std::string name = Utf8(found.cFileName);
    if (name.starts_with(kPartialCopyPrefix) && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      partial.push_back(name);
    }
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  for (const std::string& name : partial) RemoveOwnFile(SystemPath(JoinPath(folder, name)));
}

}  // namespace

void RemoveNotedPartialCopies(const std::string& notePath) {
  const std::wstring path = SystemPath(notePath);
  std::FILE* note = _wfopen(path.c_str(), L"rb");
  if (note == nullptr) return;
  const std::vector<std::string> folders = ReadNotedFolders(note);
  std::fclose(note);
  for (const std::string& folder : folders) RemovePartialCopiesIn(folder);
  DeleteFileW(path.c_str());
}

std::unique_ptr<StorageWriterBackend> NewStorageWriterBackend(std::string notePath) {
  return std::make_unique<WindowsStorageWriter>(std::move(notePath));
}

}  // namespace replivo::platform
