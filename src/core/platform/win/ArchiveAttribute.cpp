#include "platform/ArchiveAttribute.h"

#include "platform/win/WinText.h"

namespace replivo::platform {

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
  const FileStamp now{JoinHalves(info.nFileSizeHigh, info.nFileSizeLow), UnixNanoseconds(info.ftLastWriteTime),
                      static_cast<std::uint64_t>(JoinHalves(info.nFileIndexHigh, info.nFileIndexLow))};
  if (now != copied || (info.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) == 0) return {};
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
  if (SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic) == 0) {
    return SystemErrorText(static_cast<int>(GetLastError()));
  }
  return {};
}

}  // namespace replivo::platform
