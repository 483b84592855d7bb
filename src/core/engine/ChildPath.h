#pragma once

#include <string>
#include <string_view>

#include "engine/PathMapping.h"

namespace replivo {

// The path of a name inside a folder, as the platform writes it: one separator between
// them, also when the folder's text already ends in one ("/", "C:\").
inline std::string ChildPath(const std::string& folder, std::string_view name, const PathRules& rules = kNativePathRules) {
  std::string path = folder;
  if (path.empty() || rules.folderSeparators.find(path.back()) == std::string_view::npos) path += rules.separator;
  path += name;
  return path;
}

}  // namespace replivo
