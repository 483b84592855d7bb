#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/FolderExclusions.h"

namespace replivo {

// The options the engine reads for each file it copies or scans, as they stand then.
struct CloneOptions {
  std::string storageFolder;  // the storage folder's text as the user gave it
  bool resetMark = true;      // clear the changed-since-copy mark after a good copy
  bool changedOnly = true;    // a scan queues only the files changed since their copy
  bool keepVersions = true;   // a copy replaced by a newer one is kept as an earlier version
  // Why the storage folder must not be copied into although it is there (its copies would
  // replace their sources); "" when it may.
  std::string storageRefusal = {};
  // What the user keeps out of the backup: never queued, copied or kept as a version.
  // Null: nothing is excluded.
  std::shared_ptr<const FolderExclusions> exclusions = {};
  // Files larger than this are not copied; 0: no limit.
  std::int64_t sizeLimitBytes = 0;
};

// The controller keeps the current options here as the user changes them; the clone run
// and the scan take a copy for each file and each folder. Safe to use from any thread.
class SharedCloneOptions {
 public:
  void Set(CloneOptions options) {
    std::lock_guard lock(mutex_);
    options_ = std::move(options);
  }
  CloneOptions Get() const {
    std::lock_guard lock(mutex_);
    return options_;
  }

 private:
  mutable std::mutex mutex_;
  CloneOptions options_;
};

}  // namespace replivo
