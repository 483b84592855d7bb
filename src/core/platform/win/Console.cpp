#include "platform/Console.h"

// windows.h comes first: shellapi.h needs its definitions.
#include "platform/win/WinText.h"

#include <shellapi.h>

#include <cstdio>
#include <mutex>

namespace replivo::platform {
namespace {

// Set on the program's thread, called on the system's.
std::mutex endRequestLock;
std::function<void()> endRequestHandler;

void RequestEnd() {
  const std::lock_guard<std::mutex> hold(endRequestLock);
  if (endRequestHandler) endRequestHandler();
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RequestEnd();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RequestEnd();
      // The system ends the process once this returns; the end of main ends it first.
      // The system's own time limit still holds.
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

// A stream that leads nowhere (a windowed program started without redirection).
bool LeadsNowhere(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv + 1, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

void UseStartingConsole() {
  const bool outputNowhere = LeadsNowhere(STD_OUTPUT_HANDLE);
  const bool errorsNowhere = LeadsNowhere(STD_ERROR_HANDLE);
  const bool inputNowhere = LeadsNowhere(STD_INPUT_HANDLE);
  // Started from Explorer, or at login: there is no console, and none is made.
  if (AttachConsole(ATTACH_PARENT_PROCESS) == 0 && GetConsoleWindow() == nullptr) return;
  if (outputNowhere) std::freopen("CONOUT$", "w", stdout);
  if (errorsNowhere) std::freopen("CONOUT$", "w", stderr);
  if (inputNowhere) std::freopen("CONIN$", "r", stdin);
  // The program writes UTF-8 everywhere; the console shows it as such.
  SetConsoleOutputCP(CP_UTF8);
}

void OnConsoleEndRequest(std::function<void()> requestEnd) {
  const bool first = [&] {
    const std::lock_guard<std::mutex> hold(endRequestLock);
    const bool none = !endRequestHandler;
    endRequestHandler = std::move(requestEnd);
    return none;
  }();
  if (first && endRequestHandler) SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace replivo::platform
