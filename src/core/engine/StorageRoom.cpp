#include "engine/StorageRoom.h"

#include <algorithm>
#include <utility>

namespace replivo {

void StorageRoom::MetFull(DriveFullMet met) {
  std::lock_guard lock(lock_);
  // Two runs side by side: the larger need decides when there is room for both.
  if (full_) {
    met.neededBytes = std::max(met.neededBytes, full_->neededBytes);
    met.sparedRecent = met.sparedRecent || full_->sparedRecent;
  }
  full_ = met;
}

std::optional<DriveFullMet> StorageRoom::TakeFull() {
  std::lock_guard lock(lock_);
  return std::exchange(full_, std::nullopt);
}

bool StorageRoom::Full() {
  std::lock_guard lock(lock_);
  return full_.has_value();
}

void StorageRoom::VersionsGaveWay(std::string line) {
  std::lock_guard lock(lock_);
  gaveWay_.push_back(std::move(line));
}

std::vector<std::string> StorageRoom::TakeGaveWay() {
  std::lock_guard lock(lock_);
  return std::exchange(gaveWay_, {});
}

}  // namespace replivo
