#include "platform/DisposableFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/DataFolder.h"

namespace replivo::platform {
namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

// The XDG rules ignore a variable that is unset, empty or relative.
std::string XdgFolder(const char* variable, const std::string& otherwise) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] == '/' ? value : otherwise;
}

std::string WithoutEndSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void AddOnce(std::vector<std::string>& folders, std::string folder) {
  folder = WithoutEndSeparators(std::move(folder));
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
}

}  // namespace

DisposableFolders UserDisposableFolders() {
  const std::string home = HomeFolder();
  DisposableFolders folders;
  AddOnce(folders.caches, XdgFolder("XDG_CACHE_HOME", JoinPath(home, ".cache")));
  // The trash of the home drive lives in the data folder; a desktop that has ever read
  // XDG_DATA_HOME from another place may have left one at the usual place too.
  AddOnce(folders.trash, JoinPath(home, ".local/share/Trash"));
  AddOnce(folders.trash, JoinPath(XdgFolder("XDG_DATA_HOME", JoinPath(home, ".local/share")), "Trash"));
  return folders;
}

}  // namespace replivo::platform
