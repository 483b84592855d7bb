#include "app/CommandLine.h"

namespace replivo {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool sawPlainArgument = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      line.showHelp = true;
    } else if (argument == "--version") {
      line.showVersion = true;
    } else if (argument == "--no-window") {
      line.noWindow = true;
    } else if (argument == "--data-dir") {
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
        line.error = "--data-dir needs a folder";
        return line;
      }
      line.dataFolder = arguments[++i];
    } else if (argument.rfind("--data-dir=", 0) == 0) {
      line.dataFolder = argument.substr(11);
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A mistyped or guessed option ("-v" for the version) must not start the program with
      // the option silently dropped.
      line.error = "Unknown option " + argument;
      return line;
    } else if (!sawPlainArgument) {
      sawPlainArgument = true;
      line.firstRun = argument == "firstrun";
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: replivo [--data-dir DIR] [--no-window] [firstrun]\n"
         "Keeps a copy of every changed file of the watched folders in one storage folder.\n"
         "\n"
         "  --data-dir DIR  the data files in DIR (default: $XDG_CONFIG_HOME/replivo, else ~/.config/replivo)\n"
         "  --no-window     run without window or tray icon, log to standard error, end at SIGTERM\n"
         "  firstrun        offer the quick tips at start\n"
         "  -h, --help      show this text and end\n"
         "  --version       show the version and end\n";
}

}  // namespace replivo
