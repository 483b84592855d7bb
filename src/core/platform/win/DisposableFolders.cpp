#include "platform/DisposableFolders.h"

#include <shlobj.h>

#include <algorithm>

#include "platform/DataFolder.h"
#include "platform/PathIdentity.h"
#include "platform/win/WinText.h"

namespace replivo::platform {
namespace {

std::string WithoutEndSeparators(std::string path) {
  // "C:\" keeps its separator: it names the drive's root.
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// Names that differ only in letter case are one folder here.
void AddOnce(std::vector<std::string>& folders, std::string folder) {
  if (folder.empty()) return;
  folder = WithoutEndSeparators(std::move(folder));
  const bool listed = std::any_of(folders.begin(), folders.end(),
                                  [&](const std::string& known) { return SamePath(known, folder); });
  if (!listed) folders.push_back(std::move(folder));
}

// The folder GetTempPath names: TMP, else TEMP, else the user's profile, as every
// program's temporary files go.
std::string TemporaryFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  return length > 0 && length <= MAX_PATH ? Utf8(std::wstring_view(path, length)) : std::string();
}

std::string LocalAppDataFolder() {
  wchar_t* folder = nullptr;
  std::string path;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) == S_OK) path = Utf8(folder);
  CoTaskMemFree(folder);
  return path;
}

}  // namespace

DisposableFolders UserDisposableFolders() {
  DisposableFolders folders;
  AddOnce(folders.caches, TemporaryFolder());
  const std::string localAppData = LocalAppDataFolder();
  if (!localAppData.empty()) AddOnce(folders.caches, JoinPath(localAppData, "Temp"));
  return folders;
}

}  // namespace replivo::platform
