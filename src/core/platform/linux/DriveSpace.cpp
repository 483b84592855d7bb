/*
 * Asks statvfs for a drive's total bytes and those open to unprivileged users.
 */
#include "platform/DriveSpace.h"

#include <sys/statvfs.h>

namespace replivo::platform {

std::optional<DriveSpace> SpaceOfDrive(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // The block counts are in units of f_frsize, not f_bsize.
  const auto blockSize = static_cast<std::uint64_t>(info.f_frsize);
  return DriveSpace{static_cast<std::uint64_t>(info.f_blocks) * blockSize,
                    static_cast<std::uint64_t>(info.f_bavail) * blockSize};
}

}  // namespace replivo::platform
