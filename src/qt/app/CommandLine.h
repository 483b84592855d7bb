#pragma once

#include <string>
#include <vector>

namespace replivo {

// replivo [--data-dir DIR] [--no-window] [firstrun] [--help] [--version]
// replivo [--data-dir DIR] --versions PATH
// replivo [--data-dir DIR] --restore PATH [--at "YYYY-MM-DD HH:MM"] [--to DIR]
// replivo [--data-dir DIR] --status [--json]
struct CommandLine {
  std::string dataFolder;  // empty: the platform's default
  bool firstRun = false;   // the first plain argument is exactly "firstrun"
  bool noWindow = false;   // the engine alone: no window, no tray icon, no display needed
  bool showHelp = false;
  bool showVersion = false;
  // Whether every change is safe, for a person or (json) a script.
  bool showStatus = false;
  bool json = false;
  // What the storage folder holds of a file or a folder: its versions, or its files.
  std::string versionsPath;
  // A file or a folder to bring back from the storage folder; restoreAt as typed (local
  // time), empty for the newest state; restoreTo empty for its own place.
  std::string restorePath;
  std::string restoreAt;
  std::string restoreTo;
  // Set when the arguments cannot be understood, an option not known among them ("-v",
  // "--frobnicate"); a lone "-" is a plain argument.
  std::string error;
};

// True for --versions and --restore, which read the storage folder and end: they start no
// engine, take no instance lock and need no display.
inline bool RunsOnStorageFolder(const CommandLine& line) {
  return !line.versionsPath.empty() || !line.restorePath.empty();
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();

}  // namespace replivo
