#include "engine/ExclusionsByFolder.h"

#include <optional>

#include "platform/DataFolder.h"

namespace replivo {

bool ExclusionsByFolder::Excludes(const std::shared_ptr<const FolderExclusions>& exclusions, const std::string& file) {
  if (!exclusions || exclusions->Empty()) return false;
  const ListedFolderExclusions* listed = exclusions->FolderOf(file);
  if (listed == nullptr) return false;
  const std::string folder = platform::ParentFolderOf(file);
  if (exclusions != exclusions_ || folder != folder_) {
    exclusions_ = exclusions;
    folder_ = folder;
    // The folder and those on its way down from the listed folder: judged as a whole, once.
    folderExcluded_ = exclusions->Excludes(folder, true);
  }
  if (folderExcluded_) return true;
  const std::optional<std::string> relative = listed->RelativePathOf(file);
  return relative && listed->DecideEntry(*relative, false).excluded;
}

}  // namespace replivo
