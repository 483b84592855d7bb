#pragma once

namespace replivo::platform {

// Captions of options that name something of the operating system, in the words its users
// know. The settings keys behind these options are the same on every platform; only what
// the window shows differs. The Windows backend keeps the program's first words:
// "Start with Windows" and "Reset \"archive\" attribute".

// The option that starts the program when the user logs on.
const char* StartAtLogonCaption();

// The option that clears the mark a changed file carries once its copy is taken.
const char* ResetChangeMarkCaption();

// Where the data files live when no folder is given, as the command line's help says it.
const char* DefaultDataFolderWords();

// How a copy without a window is asked to end, as the command line's help says it.
const char* EndRequestWords();

}  // namespace replivo::platform
