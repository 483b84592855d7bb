#pragma once

#include <string>
#include <vector>

namespace replivo {

// replivo [--data-dir DIR] [firstrun] [--help] [--version]
struct CommandLine {
  std::string dataFolder;  // empty: the platform's default
  bool firstRun = false;   // the first plain argument is exactly "firstrun"
  bool showHelp = false;
  bool showVersion = false;
  std::string error;  // set when the arguments cannot be understood
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace replivo
