#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/RunOrigin.h"
#include "engine/StorageRoom.h"

namespace replivo {

// The full storage drive as the user is told of it.
struct StorageFullSummary {
  bool full = false;
  std::size_t waiting = 0;        // files queued
  std::int64_t neededBytes = 0;   // what they take, as the queue counts it
  std::uint64_t freeBytes = 0;    // what the drive has free
  bool sparedRecent = false;      // versions of the last day could have made room, and stay
  bool operator==(const StorageFullSummary&) const = default;
};

// "Storage drive full: N files wait", the room they need and the room free, and why the
// last day's versions did not make room where they could have; "" while the drive is not full.
std::string StorageFullText(const StorageFullSummary& summary);

// What is said and done while the storage drive is full: copies wait, as they do for a
// missing storage folder, rather than each being tried against it in turn; the warning is
// raised once until there is room again, unless the user asks; and the run that met it
// goes on once the room its copy needed is free.
class DriveFullWait {
 public:
  // A run of that origin found the drive full. True when the warning is to be raised now.
  bool RunMetFull(RunOrigin origin, DriveFullMet met);
  bool Waiting() const { return met_.has_value(); }
  // What the copy that met it needed; only while Waiting.
  const DriveFullMet& Met() const { return *met_; }
  // Whether so much free room ends the wait.
  bool RoomFor(std::uint64_t freeBytes) const { return met_ && freeBytes >= met_->neededBytes; }
  // The wait ends (there is room, another folder was chosen, the user starts a run): the
  // run that waited, if any, is given back to be started.
  std::optional<RunOrigin> End();

 private:
  std::optional<DriveFullMet> met_;
  std::optional<RunOrigin> waitingRun_;
};

}  // namespace replivo
