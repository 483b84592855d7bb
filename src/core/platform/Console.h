#pragma once

#include <functional>
#include <string>
#include <vector>

namespace replivo::platform {

// The program's arguments after its name, in UTF-8. On Windows they are read from the
// wide command line: argv holds them in the ANSI code page, which loses every letter
// outside it.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A windowed program started from a console (Windows builds the program as one) has no
// standard streams of its own: they are connected to the console it was started from,
// unless they lead somewhere already (a file, a pipe), and the console shows UTF-8.
// Nothing to do where every program has its streams (Linux).
void UseStartingConsole();

// Calls requestEnd, on a thread of the system's, when the console the program runs in asks
// it to end: Ctrl+C, Ctrl+Break, or the console window closed. Where the system ends the
// process as soon as it has told it (a closed console), the telling returns only when the
// program has ended, so that the close can save what it must. Linux asks through signals
// instead (TerminationRequestDescriptor); there this does nothing. An empty requestEnd
// lets go of the last one given.
void OnConsoleEndRequest(std::function<void()> requestEnd);

}  // namespace replivo::platform
