#include "platform/ArchiveAttribute.h"

#include "platform/PathIdentity.h"
#include "platform/common/OwnArchiveClears.h"
#include "platform/win/WinText.h"

namespace replivo::platform {
namespace {

static_assert(OwnArchiveClears::kArchiveBit == FILE_ATTRIBUTE_ARCHIVE);

// One record for the process: the clears come from the copying threads and the reports from
// the watcher's, and neither knows the other. Never destroyed, so that a thread still
// running at exit finds it.
OwnArchiveClears& Clears() {
  static OwnArchiveClears* const clears = new OwnArchiveClears();
  return *clears;
}

// One spelling per file, as the queue's path and the watcher's may differ in letter case
// and separators.
std::string ClearKey(const std::string& path) {
  std::string key = PathIdentity(path);
  for (char& c : key) {
    if (c == '/') c = '\\';
  }
  return key;
}

OwnArchiveClears::FileState StateOf(const BY_HANDLE_FILE_INFORMATION& info) {
  // "Normal" only says that no other attribute is set: it is no attribute of its own.
  return {FileStamp{JoinHalves(info.nFileSizeHigh, info.nFileSizeLow), UnixNanoseconds(info.ftLastWriteTime),
                    static_cast<std::uint64_t>(JoinHalves(info.nFileIndexHigh, info.nFileIndexLow))},
          info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)};
}

}  // namespace

bool HasArchiveAttribute(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
}

std::string ClearArchiveAttributeIfUnchanged(const std::string& path, const FileStamp& copied) {
  // The stamp is compared and the attribute cleared through one handle, so it is the file
  // that was copied whose attribute goes.
  UniqueHandle file(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    // Deleted since its copy: there is no mark left to clear.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return SystemErrorText(static_cast<int>(error));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file.get(), &info) == 0) return SystemErrorText(static_cast<int>(GetLastError()));
  const OwnArchiveClears::FileState before = StateOf(info);
  if (before.stamp != copied || (info.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) == 0) return {};
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) == 0) {
    return SystemErrorText(static_cast<int>(GetLastError()));
  }
  basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE);
  // No attribute left is written as "normal", which is what a plain file then is.
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  // Zero times leave the file's times as they are.
  basic.CreationTime.QuadPart = 0;
  basic.LastAccessTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = 0;
  basic.ChangeTime.QuadPart = 0;
  // Recorded before the clear, as the system may report the clear before this thread goes
  // on; confirmed with the file as read back after it.
  const std::string key = ClearKey(path);
  Clears().Clearing(key, {before.stamp, before.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)},
                    OwnArchiveClears::Clock::now());
  if (SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic) == 0) {
    const DWORD error = GetLastError();
    Clears().Abandon(key);
    return SystemErrorText(static_cast<int>(error));
  }
  BY_HANDLE_FILE_INFORMATION left{};
  if (GetFileInformationByHandle(file.get(), &left) == 0) {
    // The clear is done; only its report cannot be told apart, which costs one copy more.
    Clears().Abandon(key);
  } else {
    Clears().Cleared(key, StateOf(left), OwnArchiveClears::Clock::now());
  }
  return {};
}

bool IsOwnArchiveClear(const std::string& path) {
  const std::string key = ClearKey(path);
  if (!Clears().Expects(key, OwnArchiveClears::Clock::now())) return false;
  // Opened as the clear opens it, so that it is the same file that is looked at.
  std::optional<OwnArchiveClears::FileState> seen;
  UniqueHandle file(CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (file && GetFileInformationByHandle(file.get(), &info) != 0) seen = StateOf(info);
  return Clears().TakeOwnReport(key, seen, OwnArchiveClears::Clock::now());
}

}  // namespace replivo::platform
