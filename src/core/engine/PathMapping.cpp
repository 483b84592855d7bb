#include "engine/PathMapping.h"

#include <algorithm>

#include "platform/common/VersionNames.h"

namespace replivo {
namespace {

// A path that starts at a root: "/home/...", a UNC path or a drive such as "C:\\".
bool IsRooted(std::string_view firstFolder, const PathRules& rules) {
  return firstFolder.empty() || (rules.separator == '\\' && firstFolder.back() == ':');
}

// Resolves "." and ".." as the file system reads them. A rooted path keeps its root, and a
// ".." above the root stays there; a relative path keeps the ".." that it cannot resolve.
std::vector<std::string> ResolveDots(std::vector<std::string> folders, bool rooted) {
  std::vector<std::string> resolved;
  const std::size_t root = rooted ? 1 : 0;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    std::string& name = folders[i];
    if (i < root) {
      resolved.push_back(std::move(name));
    } else if (name == "..") {
      while (resolved.size() > root && resolved.back().empty()) resolved.pop_back();
      if (resolved.size() > root && resolved.back() != "..") {
        resolved.pop_back();
      } else if (!rooted) {
        resolved.push_back(std::move(name));
      }
    } else if (name != ".") {
      resolved.push_back(std::move(name));
    }
  }
  return resolved;
}

// Under the Windows rules a forward slash separates folders but does not start the file
// name, so "x/../../f" can be one file name: a ".." in it would climb out of the folder
// that the mapping built.
bool NameClimbs(std::string_view fileName, const PathRules& rules) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= fileName.size(); ++i) {
    if (i == fileName.size() || rules.folderSeparators.find(fileName[i]) != std::string_view::npos) {
      if (fileName.substr(start, i - start) == "..") return true;
      start = i + 1;
    }
  }
  return false;
}

// True when the copy would land in the storage folder's versions folder, or take its
// name: the first name below the storage folder is that folder's name, in any letter case,
// as a drive that ignores case reads it.
bool LandsInVersionsFolder(const std::vector<std::string>& folders, std::string_view fileName) {
  auto first = std::find_if(folders.begin(), folders.end(),
                            [](const std::string& name) { return !name.empty() && name != "."; });
  const std::string_view name = first != folders.end() ? std::string_view(*first) : fileName;
  return std::equal(name.begin(), name.end(), platform::kVersionsFolderName.begin(),
                    platform::kVersionsFolderName.end(), [](char a, char b) {
                      return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                    });
}

}  // namespace

std::vector<std::string> SplitPath(std::string_view path, const PathRules& rules) {
  std::vector<std::string> folders;
  std::string current;
  for (char c : path) {
    if (rules.folderSeparators.find(c) != std::string_view::npos) {
      folders.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return folders;
}

std::string FileNameOf(std::string_view path, const PathRules& rules) {
  const std::size_t last = path.find_last_of(rules.nameSeparators);
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

StorageMapping MapToStorage(std::string_view storageFolder, std::string_view sourcePath,
                            const PathRules& rules) {
  StorageMapping mapping;
  std::vector<std::string> folders = SplitPath(sourcePath, rules);
  const bool rooted = !folders.empty() && IsRooted(folders.front(), rules);
  folders = ResolveDots(std::move(folders), rooted);
  if (!folders.empty()) folders.erase(folders.begin());
  mapping.fileName = FileNameOf(sourcePath, rules);
  const bool leavesStorage = std::find(folders.begin(), folders.end(), "..") != folders.end();
  if (leavesStorage || mapping.fileName.empty() || mapping.fileName == "." || NameClimbs(mapping.fileName, rules) ||
      LandsInVersionsFolder(folders, mapping.fileName)) {
    mapping.refused = true;
    return mapping;
  }

  mapping.folderText = std::string(storageFolder);
  if (mapping.folderText.empty() || mapping.folderText.back() != rules.separator) {
    mapping.folderText.push_back(rules.separator);
  }
  for (const std::string& name : folders) {
    mapping.folderText += name;
    mapping.folderText.push_back(rules.separator);
  }
  mapping.targetText = mapping.folderText + mapping.fileName;
  mapping.folders = std::move(folders);
  return mapping;
}

bool IsInsideFolder(std::string_view path, std::string_view folder, const PathRules& rules) {
  while (folder.size() > 1 && rules.folderSeparators.find(folder.back()) != std::string_view::npos) {
    folder.remove_suffix(1);
  }
  if (folder.empty() || path.substr(0, folder.size()) != folder) return false;
  if (path.size() == folder.size()) return true;
  return rules.folderSeparators.find(folder.back()) != std::string_view::npos ||
         rules.folderSeparators.find(path[folder.size()]) != std::string_view::npos;
}

}  // namespace replivo
