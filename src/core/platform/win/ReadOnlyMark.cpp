/*
 * Tells whether a file carries the read-only attribute.
 */
#include "platform/ReadOnlyMark.h"

#include "platform/win/WinText.h"

namespace replivo::platform {

bool IsMarkedReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  // The failure value has all bits set and would pass for read-only.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace replivo::platform
