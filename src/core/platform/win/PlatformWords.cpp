#include "platform/PlatformWords.h"

namespace replivo::platform {

// The words Windows users know: the Run entry starts the program with Windows, and the
// change mark is the file's own archive attribute.
const char* StartAtLogonCaption() { return "Start with Windows"; }

const char* ResetChangeMarkCaption() { return "Reset \"archive\" attribute"; }

}  // namespace replivo::platform
