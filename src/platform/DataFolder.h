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

}  // namespace replivo::platform
