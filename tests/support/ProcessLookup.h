// Finding a process of the test's own making by its command line, to kill it as a crash or
// a dropped connection would.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace replivo::testing {

// The first process whose command line starts with program and holds argument as one of
// its arguments; -1 when none runs.
inline pid_t ProcessWithArgument(const std::string& program, const std::string& argument) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "cmdline");
    const std::string command((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (command.starts_with(program) && command.find(std::string(1, '\0') + argument + '\0') != std::string::npos) {
      return static_cast<pid_t>(std::stoi(name));
    }
  }
  return -1;
}

}  // namespace replivo::testing
