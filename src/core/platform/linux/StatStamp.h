/*
 * Builds a file's stamp from its size, modification time in nanoseconds and inode; 2 s and 5 ns
 * give 2000000005.
 */
#pragma once

#include <sys/stat.h>

#include "platform/FileSystem.h"

namespace replivo::platform {

inline FileStamp StampFromStat(const struct stat& info) {
  return FileStamp{static_cast<std::int64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                       info.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace replivo::platform
