#pragma once

#include <string>
#include <vector>

namespace replivo {

// Whether copies made into the storage folder would land on the very files they copy: the
// storage folder is the root folder itself, or leads back to a listed folder under the
// listed folder's own path (a bind mount of the root, say). A copy renamed over its source
// would lose whatever its writer wrote after the copy began. Returns why, worded for the
// user, or "" when the storage folder is fit. Looks at the folders; writes nothing.
std::string WhyCopiesWouldReplaceSources(const std::string& storageFolder, const std::vector<std::string>& listedFolders);

// The listed folders that lie inside the storage folder: the program's own copies live
// there, so they are neither watched nor scanned.
std::vector<std::string> ListedFoldersInsideStorage(const std::string& storageFolder,
                                                    const std::vector<std::string>& listedFolders);

}  // namespace replivo
