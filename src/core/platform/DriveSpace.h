#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace replivo::platform {

// The size of the drive a folder is on and the room left on it for this user.
struct DriveSpace {
  std::uint64_t totalBytes = 0;
  // What this user may still write: on Linux the blocks kept for root do not count.
  std::uint64_t freeBytes = 0;
};

// Nothing when the folder cannot be looked at (not there, its drive gone).
std::optional<DriveSpace> SpaceOfDrive(const std::string& folder);

}  // namespace replivo::platform
