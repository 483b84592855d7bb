#pragma once

#include <filesystem>
#include <string>

namespace replivo::testing {

// How many inotify instances this process holds open: what a watcher that was stopped or
// failed to start must not leave behind.
inline int OpenInotifyInstances() {
  int count = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    if (std::filesystem::read_symlink(entry.path(), ignored) == "anon_inode:inotify") ++count;
  }
  return count;
}

}  // namespace replivo::testing
