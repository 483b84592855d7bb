/*
 * Works out where the program's data belongs from the environment and the user database, purely as
 * text: nothing here checks that a folder exists or creates it.
 */
#include "platform/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace replivo::platform {
namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, so the user database decides.
  if (home != nullptr && *home != '\0') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

}  // namespace

std::string UserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative XDG_CONFIG_HOME.
  if (config != nullptr && config[0] == '/') return config;
  return JoinPath(HomeFolder(), ".config");
}

std::string DefaultDataFolder() { return JoinPath(UserConfigFolder(), "replivo"); }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ParentFolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  // "/a/b" gives "/a", but "/a" gives "/", since cutting before slash 0 would leave an empty
  // string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace replivo::platform
