#include "platform/PlatformWords.h"

namespace replivo::platform {

// Linux has no "Windows" to start with and files carry no archive attribute: the entry is
// an XDG autostart file, and the mark is the program's own record of files changed since
// their last copy.
const char* StartAtLogonCaption() { return "Start at login"; }

const char* ResetChangeMarkCaption() { return "Reset \"changed\" mark"; }

}  // namespace replivo::platform
