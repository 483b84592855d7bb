#include "platform/FolderReader.h"

#include "platform/DataFolder.h"
#include "platform/win/WinText.h"

namespace replivo::platform {

struct FolderReader::Handle {
  std::string folder;
  HANDLE search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW found{};
  bool pending = false;  // found holds an entry not yet handed out
  bool pathTooLong = false;
  bool atEnd = false;
  bool entryPassedOver = false;  // for a reason other than its going away
  std::uint64_t device = 0;
};

FolderReader::FolderReader(const std::string& folder) : handle_(std::make_unique<Handle>()) {
  handle_->folder = folder;
  // The basic information leaves out the short 8.3 names; the large fetch asks for many
  // entries per call, which a scan reads all of anyway.
  const std::wstring pattern = SystemPath(JoinPath(folder, "*"));
  handle_->search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &handle_->found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (handle_->search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    handle_->pathTooLong = error == ERROR_FILENAME_EXCED_RANGE;
    return;
  }
  handle_->pending = true;
  // Every entry of a folder lies on its volume; the volume serial number tells it.
  UniqueHandle opened(CreateFileW(SystemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (opened && GetFileInformationByHandle(opened.get(), &info) != 0) handle_->device = info.dwVolumeSerialNumber;
}

FolderReader::~FolderReader() {
  if (handle_->search != INVALID_HANDLE_VALUE) FindClose(handle_->search);
}

bool FolderReader::PathTooLong() const { return handle_->pathTooLong; }

bool FolderReader::ReadWhole() const { return handle_->atEnd && !handle_->entryPassedOver; }

namespace {

bool IsDotName(const wchar_t* name) {
  return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// The identity of an entry; the search does not give it.
std::uint64_t FileIndexOf(const std::string& path) {
  UniqueHandle file(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || GetFileInformationByHandle(file.get(), &info) == 0) return 0;
  return static_cast<std::uint64_t>(JoinHalves(info.nFileIndexHigh, info.nFileIndexLow));
}

}  // namespace

bool FolderReader::Next(FolderEntry& entry) {
  Handle& handle = *handle_;
  if (handle.search == INVALID_HANDLE_VALUE) return false;
  for (;;) {
    if (!handle.pending && FindNextFileW(handle.search, &handle.found) == 0) {
      handle.atEnd = GetLastError() == ERROR_NO_MORE_FILES;
      return false;
    }
    handle.pending = false;
    const WIN32_FIND_DATAW& found = handle.found;
    if (IsDotName(found.cFileName)) continue;
    const DWORD attributes = found.dwFileAttributes;
    entry.name = Utf8(found.cFileName);
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool reparse = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // A junction or a link to a folder is never entered. A hidden or system folder is a
    // folder like the rest: whether it is entered is the exclusion list's to say.
    entry.isFolder = folder && !reparse;
    entry.isFile = !folder;
    entry.isLink = reparse;
    entry.stamp = FileStamp{JoinHalves(found.nFileSizeHigh, found.nFileSizeLow), UnixNanoseconds(found.ftLastWriteTime),
                            0};
    if (!folder && reparse) {
      // A link to a file counts as the file it leads to; one that leads nowhere is neither
      // a file nor a folder, as on Linux, but its name is there.
      const std::optional<FileStamp> target = StampOf(JoinPath(handle.folder, entry.name));
      entry.isFile = target.has_value();
      if (target) entry.stamp = *target;
    } else if (entry.isFolder) {
      // A folder's identity tells the storage folder apart wherever it turns up.
      entry.stamp.inode = FileIndexOf(JoinPath(handle.folder, entry.name));
    }
    entry.device = handle.device;
    return true;
  }
}

std::optional<FolderIdentity> IdentityOfFolder(const std::string& path) {
  UniqueHandle folder(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!folder || GetFileInformationByHandle(folder.get(), &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::nullopt;
  }
  return FolderIdentity{info.dwVolumeSerialNumber,
                        static_cast<std::uint64_t>(JoinHalves(info.nFileIndexHigh, info.nFileIndexLow))};
}

}  // namespace replivo::platform
