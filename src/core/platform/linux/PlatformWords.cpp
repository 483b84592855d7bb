#include "platform/PlatformWords.h"

namespace replivo::platform {

// Linux has no "Windows" to start with and files carry no archive attribute: the entry is
// an XDG autostart file, and the mark is the program's own record of files changed since
// their last copy.
const char* StartAtLogonCaption() { return "Start at login"; }

const char* ResetChangeMarkCaption() { return "Reset \"changed\" mark"; }

const char* DefaultDataFolderWords() { return "$XDG_CONFIG_HOME/replivo, else ~/.config/replivo"; }

// The service manager and the terminal end a program with these signals.
const char* EndRequestWords() { return "end at SIGTERM, SIGINT or SIGHUP"; }

}  // namespace replivo::platform
