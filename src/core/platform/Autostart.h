#pragma once

#include <string>
#include <vector>

namespace replivo::platform {

// The entry that starts the program when the user logs on, known by a name. On Linux it
// is the XDG autostart file "<name>.desktop" in AutostartFolder().

// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart (a relative XDG_CONFIG_HOME is
// ignored, as the XDG rules say).
std::string AutostartFolder();

// True when an entry of that name is there, whatever it starts.
bool RunValueExists(const std::string& name);

// Creates or replaces the entry so that it starts the executable with these arguments,
// each of them passed on exactly as given. The folder is created when missing and the
// entry is replaced as one step. Throws std::invalid_argument when the path or an argument
// holds a line break or another control character, which an entry cannot hold (nothing is
// written then), and FileError when the folder or the file cannot be created.
void WriteRunValue(const std::string& name, const std::string& executablePath,
                   const std::vector<std::string>& arguments = {});

// Removes the entry when it is there. Like the write, it creates the folder when missing.
// Throws FileError.
void DeleteRunValue(const std::string& name);

}  // namespace replivo::platform
