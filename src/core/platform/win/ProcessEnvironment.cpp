#include "platform/ProcessEnvironment.h"

#include "platform/win/WinText.h"

namespace replivo::platform {

// A Windows session always has its desktop.
bool HasDisplay() { return true; }

void LowerCurrentThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

// Windows ends a session through messages to the window, not through signals: there is
// no descriptor to watch.
int TerminationRequestDescriptor() { return -1; }

void ClearTerminationRequests() {}

// Windows sets no limit on a process's open handles that a batch could reach.
void RaiseOpenFileLimit() {}

std::string ExecutableFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "replivo.exe";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::string full = Utf8(path);
  return full.substr(full.find_last_of("\\/") + 1);
}

}  // namespace replivo::platform
