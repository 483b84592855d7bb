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

// Versions younger than this never give way to new copies: the last day's history is what a
// user is most likely to reach for, so a drive that only they could make room on is full,
// and the copies wait for room as for a missing drive.
inline constexpr std::int64_t kSparedVersionAgeNs = 24ll * 3'600'000'000'000;

struct RoomPlan {
  std::vector<std::size_t> removed;  // indices into the versions given, oldest first
  bool enough = true;                // with them gone the drive has the room asked for
  std::size_t spared = 0;            // versions of the last day kept although room is short
};

// Which versions to remove so that the drive has the floor free, plus extraBytes (the room a
// copy needs that found the drive full): the oldest first, as few as that takes, and none
// made in the last day before nowNs. Only versions are given, so a current copy is never
// among them; when all the older ones are not enough, they all go. None when the drive has
// room.
RoomPlan VersionsToFreeSpace(const platform::DriveSpace& space, const std::vector<SizedVersion>& versions,
                             std::int64_t nowNs, std::uint64_t extraBytes = 0);

}  // namespace replivo
