#pragma once

#include <string>
#include <vector>

namespace replivo::platform {

// The user's folders whose contents are not worth a backup: what programs can make again
// (caches, temporary files) and what the user threw away (the trash). Absolute paths
// without a separator at the end, each named once; a folder need not exist.
struct DisposableFolders {
  std::vector<std::string> caches;
  std::vector<std::string> trash;
};

// Linux: the cache folder ($XDG_CACHE_HOME, else ~/.cache) and the trash of the home drive
// (~/.local/share/Trash, and $XDG_DATA_HOME/Trash where that is set elsewhere). Windows:
// the user's temporary folder and %LOCALAPPDATA%\Temp, and no trash folder: each drive's
// recycle bin is known by its name.
DisposableFolders UserDisposableFolders();

}  // namespace replivo::platform
