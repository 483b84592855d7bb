#pragma once

#include <string>
#include <vector>

#include "platform/linux/UniqueFd.h"

namespace replivo::platform {

// Opens the folders named below the open folder root, one after the other, never following
// a link: in one call where the kernel offers it, else one name at a time. Empty and "."
// names are passed over; "..", or a name holding a "/", is refused (EINVAL). A link or a
// file where a folder must be gives ENOTDIR. createMissing makes the folders that are not
// there; nameRefused, when given, is then set when the drive refuses a folder's name.
// Returns the last folder, or an empty handle with errno set.
UniqueFd OpenFolderChainBelow(int root, const std::vector<std::string>& names, bool createMissing,
                              bool* nameRefused = nullptr);

}  // namespace replivo::platform
