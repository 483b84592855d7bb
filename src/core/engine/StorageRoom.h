#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace replivo {

// A copy that found the storage drive full, as the run that met it tells it.
struct DriveFullMet {
  // What the copy needed: the drive has room again once this much is free.
  std::uint64_t neededBytes = 0;
  // The space guard kept versions of the last day that could have made the room.
  bool sparedRecent = false;
};

// What the copies and the space guard learn of the storage drive's room on their worker
// threads, kept until the UI thread takes it: the drive found full, and each time versions
// gave way to new copies (which the user hears of in a balloon, not only in the log).
class StorageRoom {
 public:
  void MetFull(DriveFullMet met);
  std::optional<DriveFullMet> TakeFull();
  // Met, and not yet taken: a run beside the one that met it stops too.
  bool Full();
  void VersionsGaveWay(std::string line);
  std::vector<std::string> TakeGaveWay();

 private:
  std::mutex lock_;
  std::optional<DriveFullMet> full_;
  std::vector<std::string> gaveWay_;
};

}  // namespace replivo
