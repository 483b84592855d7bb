#pragma once

#include <mutex>
#include <string>

namespace replivo {

// The two options a copy reads, as they stood when the copy began.
struct CloneOptions {
  std::string StorageDir;     // the storage folder's text as the user gave it
  bool ResetArchive = true;   // clear the changed-since-copy mark after a good copy
};

// The window keeps the current options here as the user changes them; the clone worker
// takes a copy before each file. Safe to use from any thread.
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
