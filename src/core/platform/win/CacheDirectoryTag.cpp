#include "platform/CacheDirectoryTag.h"

#include "platform/DataFolder.h"
#include "platform/win/WinText.h"

namespace replivo::platform {

bool FolderHoldsCacheDirectoryTag(const std::string& folder) {
  const std::string path = JoinPath(folder, std::string(kCacheDirectoryTagName));
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder of that name does not open; the program
  // that keeps the cache may be writing or replacing the tag meanwhile.
  UniqueHandle file(CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  char start[kCacheDirectoryTagSignature.size()];
  DWORD got = 0;
  while (got < sizeof start) {
    DWORD readNow = 0;
    if (ReadFile(file.get(), start + got, static_cast<DWORD>(sizeof start - got), &readNow, nullptr) == 0 ||
        readNow == 0) {
      return false;
    }
    got += readNow;
  }
  return std::string_view(start, sizeof start) == kCacheDirectoryTagSignature;
}

}  // namespace replivo::platform
