#pragma once

#include <cstdint>
#include <vector>

#include "platform/DriveSpace.h"

namespace replivo {

// The room the storage drive keeps free for new copies, at the cost of earlier versions:
// a tenth of the drive, but never more than 5 GiB, so a large drive is not held a tenth empty.
std::uint64_t SpaceGuardFloor(std::uint64_t driveTotalBytes);

struct SizedVersion {
  std::int64_t madeNs = 0;  // when it was made, as its name tells
  int duplicate = 1;
  std::int64_t sizeBytes = 0;
};

// Which versions to remove so that the drive has the floor free, plus extraBytes (the room a
// copy needs that found the drive full): the oldest first, as few as that takes. Only
// versions are given, so a current copy is never among them; when all of them are not
// enough, all go. Returns their indices, oldest first; none when the drive has room.
std::vector<std::size_t> VersionsToFreeSpace(const platform::DriveSpace& space, const std::vector<SizedVersion>& versions,
                                             std::uint64_t extraBytes = 0);

}  // namespace replivo
