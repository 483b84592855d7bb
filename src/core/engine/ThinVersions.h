#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/ActivitySink.h"

namespace replivo {

struct ThinningCounts {
  std::size_t removed = 0;
  std::int64_t bytesFreed = 0;
  bool stopped = false;  // asked to stop before the end
};

struct ThinningSetup {
  std::string storageFolder;
  std::int64_t nowNs = 0;  // nanoseconds since 1970, UTC
  int maxAgeDays = 365;
  // Asked between steps; true ends the pass early (the program closes).
  std::function<bool()> stopAsked;
};

// Thins the earlier versions in the storage folder's versions folder: each file's versions
// by the schedule (see VersionsPastSchedule), then the oldest of all while the drive is
// short of room (see VersionsToFreeSpace). Version folders left empty go too.
//
// Only what the versions folder holds is looked at: a link in it is never entered or
// counted, nor a folder of another drive mounted in it, and only a regular file whose name
// reads as a version's is a version. Current copies, outside the versions folder, are never
// touched. Logs one line when it removed anything, and one for the first removal that failed.
ThinningCounts ThinVersions(const ThinningSetup& setup, ActivitySink& log);

// The space guard alone, for a copy that found the storage drive full: removes the oldest
// versions until the drive has its floor free and neededBytes more. Logs as ThinVersions.
ThinningCounts MakeRoomForCopy(const std::string& storageFolder, std::int64_t neededBytes, ActivitySink& log);

}  // namespace replivo
