#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FolderExclusions.h"

namespace replivo {

// Copies that the storage folder still holds of paths the list of exclusions now keeps out
// of the backup. Excluding a path stops its backup; what was copied before stays, and can
// be restored, until the user has it removed.

// One excluded path of which the storage folder holds something: a file's copy and its
// earlier versions, or a folder with every copy and version below it.
struct ExcludedStoredPath {
  std::string sourcePath;  // as the watched folders name it
  bool isFolder = false;
  std::int64_t files = 0;  // the files whose copy or versions it holds
  std::int64_t bytes = 0;  // of those copies and versions
};

struct ExcludedCopies {
  std::vector<ExcludedStoredPath> paths;  // the outermost excluded paths, in the order found
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  bool Empty() const { return paths.empty(); }
};

// Walks, for each listed folder, its mirror in the storage folder and the same folders of
// the versions folder, one name at a time and never through a link, and asks the list of
// each name as a scan asks of each entry; an excluded folder is measured whole and not
// judged further. A listed folder inside another is judged by its own rules, and spared
// from the other's. Copies of paths outside every listed folder are not looked at: no line
// speaks of them.
ExcludedCopies FindExcludedCopies(const std::string& storageFolder, const FolderExclusions& exclusions);

struct ExcludedCopiesRemoval {
  std::int64_t files = 0;  // the files whose copy or versions went
  std::int64_t bytes = 0;
  // "Cannot remove "<path>". <system text>", one for each entry that stays.
  std::vector<std::string> failures;
};

// Removes what was found of the paths the list still excludes (the list may have changed
// since): a file's copy and its versions, a folder's copy with everything in it and its
// folder of the versions folder. Only entries below the storage folder go, reached one name
// at a time: a link found there is removed itself, never what it leads to. A listed folder
// below an excluded folder is spared with everything in it.
ExcludedCopiesRemoval RemoveExcludedCopies(const std::string& storageFolder, const ExcludedCopies& found,
                                           const FolderExclusions& exclusions);

}  // namespace replivo
