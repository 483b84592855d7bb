#pragma once

#include <string>
#include <vector>

namespace replivo {

// replivo [--data-dir DIR] [--no-window] [firstrun] [--help] [--version]
struct CommandLine {
  std::string dataFolder;  // empty: the platform's default
  bool firstRun = false;   // the first plain argument is exactly "firstrun"
  bool noWindow = false;   // the engine alone: no window, no tray icon, no display needed
  bool showHelp = false;
  bool showVersion = false;
  // Set when the arguments cannot be understood, an option not known among them ("-v",
  // "--frobnicate"); a lone "-" is a plain argument.
  std::string error;
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace replivo
