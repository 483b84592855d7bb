#include "platform/PlatformWords.h"

namespace replivo::platform {

// The words Windows users know: the Run entry starts the program with Windows, and the
// change mark is the file's own archive attribute.
const char* StartAtLogonCaption() { return "Start with Windows"; }

const char* ResetChangeMarkCaption() { return "Reset \"archive\" attribute"; }

// The data files live beside the program, as they always have on Windows.
const char* DefaultDataFolderWords() { return "the folder of replivo.exe"; }

const char* EndRequestWords() { return "end at Ctrl+C, Ctrl+Break or when the console closes"; }

}  // namespace replivo::platform
