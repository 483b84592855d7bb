#include "platform/Console.h"

namespace replivo::platform {

// The arguments are bytes, as the file names are.
std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

// Every program has its standard streams.
void UseStartingConsole() {}

// The end signals reach the program through TerminationRequestDescriptor.
void OnConsoleEndRequest(std::function<void()>) {}

}  // namespace replivo::platform
