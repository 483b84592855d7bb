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
  // Of those, what the space guard removed to make room, and the line that says so.
  std::size_t removedForRoom = 0;
  std::string roomLine;
  // Versions of the last day kept although the drive is short of room.
  std::size_t spared = 0;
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
// short of room (see VersionsToFreeSpace; never those of the last day). Version folders
// left empty go too.
//
// Only what the versions folder holds is looked at: a link in it is never entered or
// counted, nor a folder of another drive mounted in it, and only a regular file whose name
// reads as a version's is a version. Current copies, outside the versions folder, are never
// touched. Logs one line when it removed anything; one more when the space guard did, with
// how far back the history now reaches (roomLine); and one for the first removal that failed.
ThinningCounts ThinVersions(const ThinningSetup& setup, ActivitySink& log);

// The space guard alone, for a copy that found the storage drive full: removes the oldest
// versions (none made in the last day before nowNs) until the drive has its floor free and
// neededBytes more. Logs its roomLine, and the first removal that failed.
ThinningCounts MakeRoomForCopy(const std::string& storageFolder, std::int64_t neededBytes, std::int64_t nowNs,
                               ActivitySink& log);

// The line for versions removed to make room: how many, their size, and the oldest version
// left ("" when none is left), as local time.
std::string VersionsGaveWayLine(std::size_t removed, std::int64_t bytes, const std::string& oldestKept);

}  // namespace replivo
