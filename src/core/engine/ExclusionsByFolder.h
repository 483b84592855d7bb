#pragma once

#include <memory>
#include <string>

#include "engine/FolderExclusions.h"

namespace replivo {

// Asks the exclusions about the files a clone run takes one after another. The queue keeps
// a folder's files together, so the folders on a file's way (with the look for a cache
// directory tag in each) are judged once for all the files of one folder, and only the
// file's own name after that. Used by one thread; a new list starts afresh.
class ExclusionsByFolder {
 public:
  bool Excludes(const std::shared_ptr<const FolderExclusions>& exclusions, const std::string& file);

 private:
  std::shared_ptr<const FolderExclusions> exclusions_;
  std::string folder_;  // the last file's folder
  bool folderExcluded_ = false;
};

}  // namespace replivo
