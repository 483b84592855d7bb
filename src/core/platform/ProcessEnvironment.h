#pragma once

#include <string>

namespace replivo::platform {

// True when a window system can be reached: a display is named, or Qt is told which
// platform to use.
bool HasDisplay();

// Lets the calling thread yield to the user's work: a worker that copies or scans runs at
// lower priority than the window.
void LowerCurrentThreadPriority();

// A descriptor that becomes readable when the process is asked to end (SIGTERM, SIGINT or
// SIGHUP); the default reaction of those signals is replaced by this. Installed once.
int TerminationRequestDescriptor();

// Reads what the descriptor holds, so that it waits for the next request.
void ClearTerminationRequests();

// Lets the process hold as many open files as the system allows it: copies put in place
// in batches keep their folders open until then.
void RaiseOpenFileLimit();

// The executable's file name, without its folder.
std::string ExecutableFileName();

}  // namespace replivo::platform
