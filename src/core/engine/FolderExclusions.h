#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ExclusionRules.h"
#include "engine/ListedFolderExclusions.h"

namespace replivo {

// The list of exclusions as it applies to every listed folder at once: the one rule that
// the watch, the routing of change reports, the scans and the clone runs obey alike. Made
// anew when the list or the listed folders change, and shared, read-only, with every
// thread that asks.
class FolderExclusions {
 public:
  // Nothing is excluded.
  FolderExclusions() = default;
  FolderExclusions(std::shared_ptr<const ExclusionRules> rules, const std::vector<std::string>& listedFolders);

  bool Empty() const { return folders_.empty(); }
  // The list as it applies below each listed folder, in the folder list's order; none
  // while no line takes part.
  const std::vector<ListedFolderExclusions>& Folders() const { return folders_; }
  // The listed folder that holds the path, the innermost where listed folders nest;
  // nothing for a path outside them all.
  const ListedFolderExclusions* FolderOf(std::string_view fullPath) const;
  // A full path (the platform's separators) as a whole: excluded when the list excludes it
  // or a folder above it below its listed folder. A path outside every listed folder is
  // not excluded: no rule speaks of it.
  ExclusionVerdict Decide(std::string_view fullPath, bool isFolder) const;
  bool Excludes(std::string_view fullPath, bool isFolder) const { return Decide(fullPath, isFolder).excluded; }

 private:
  std::shared_ptr<const ExclusionRules> rules_;
  std::vector<ListedFolderExclusions> folders_;
};

}  // namespace replivo
