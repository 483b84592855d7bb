#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace replivo {

// `replivo --status`: whether every change is safe, read beside a running copy from the
// status file it keeps current, or, when none runs, from the data files. Writes for a
// person, or JSON for a script, and returns the exit status: 0 all safe, 1 changes waited
// past the limit or the storage folder is missing or full, 2 not running or no storage
// folder chosen. It takes no lock and writes nothing.
struct StatusCommandSetup {
  std::string dataFolder;
  bool json = false;
  // Seconds since 1970; the system clock when empty.
  std::function<std::int64_t()> clock{};
};

int RunStatusCommand(const StatusCommandSetup& setup, std::FILE* output);

}  // namespace replivo
