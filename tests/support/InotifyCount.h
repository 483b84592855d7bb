#pragma once

#include <filesystem>
#include <fstream>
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

// How many folders a process (by its /proc name: "self" or a process id) has inotify
// watches on, over all its inotify instances.
inline int InotifyWatchesOf(const std::string& process = "self") {
  int count = 0;
  std::error_code ignored;
  const std::string base = "/proc/" + process;
  for (const auto& entry : std::filesystem::directory_iterator(base + "/fd", ignored)) {
    if (std::filesystem::read_symlink(entry.path(), ignored) != "anon_inode:inotify") continue;
    std::ifstream info(base + "/fdinfo/" + entry.path().filename().string());
    for (std::string line; std::getline(info, line);) {
      if (line.starts_with("inotify wd:")) ++count;
    }
  }
  return count;
}

}  // namespace replivo::testing
