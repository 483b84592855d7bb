#include "platform/DataFolder.h"

#include <shlobj.h>

#include "platform/win/WinText.h"

namespace replivo::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return Utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

// The roaming application data folder, where programs keep what belongs to the user.
std::string UserConfigFolder() {
  wchar_t* folder = nullptr;
  std::string path;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK) path = Utf8(folder);
  CoTaskMemFree(folder);
  return path;
}

// The data files lie beside the executable, as they always have on Windows.
std::string DefaultDataFolder() { return ParentFolderOf(ExecutablePath()); }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + "\\" + name;
}

std::string ParentFolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return {};
  // The root keeps its separator: "C:\" for "C:\x", "\" for "\x".
  if (separator == 0 || (separator == 2 && path[1] == ':')) return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

}  // namespace replivo::platform
