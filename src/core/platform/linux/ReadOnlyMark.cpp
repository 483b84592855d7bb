/*
 * Reads the mark from the owner's write bit alone: mode 0444 is marked, 0644 is not.
 */
#include "platform/ReadOnlyMark.h"

#include <sys/stat.h>

namespace replivo::platform {

bool IsMarkedReadOnly(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return (info.st_mode & S_IWUSR) == 0;
}

}  // namespace replivo::platform
