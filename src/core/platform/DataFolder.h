#pragma once

#include <string>

namespace replivo::platform {

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
std::string UserConfigFolder();

// The folder that holds the user's data files when none is named on the command line:
// $XDG_CONFIG_HOME/replivo, else ~/.config/replivo. It is not created here.
std::string DefaultDataFolder();

// Joins a folder and a file name with the platform's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder part of a path: what comes before its last separator ("/" for a name at the
// root, empty when there is no separator).
std::string ParentFolderOf(const std::string& path);

}  // namespace replivo::platform
