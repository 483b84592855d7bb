#pragma once

#include <string>

namespace replivo::platform {

// Whether the folder has the hidden or the system attribute: on Windows, where programs and
// the system keep their own data in such folders, which a backup of the user's files passes
// over unless the user says otherwise. Never on Linux, where a name's leading "." is only a
// way to keep a listing short. False when the folder cannot be looked at.
bool FolderIsHiddenOrSystem(const std::string& folder);

}  // namespace replivo::platform
