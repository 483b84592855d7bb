#include "engine/ExclusionChoices.h"

#include "engine/DefaultExclusions.h"
#include "engine/ExclusionRules.h"
#include "engine/PathMapping.h"

namespace replivo {
namespace {

std::string Escaped(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\\' || c == '*' || c == '?' || c == '[') line += '\\';
    line += c;
  }
  return line;
}

// The extension of a file name: what follows its last ".", unless that dot begins or ends it.
std::string_view ExtensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot + 1);
}

}  // namespace

std::string NameLine(std::string_view name) {
  std::string line = Escaped(name);
  // Read as a comment, or as taking a path back in, unless escaped.
  if (line.starts_with('#') || line.starts_with('!')) line.insert(0, 1, '\\');
  if (line.ends_with(' ')) line.insert(line.size() - 1, 1, '\\');
  return line;
}

std::vector<std::string> ExclusionChoicesFor(std::string_view path, bool isFolder) {
  std::string trimmed(path);
  while (trimmed.size() > 1 && kNativePathRules.folderSeparators.find(trimmed.back()) != std::string_view::npos) trimmed.pop_back();
  std::vector<std::string> choices{isFolder ? FolderLine(trimmed) : FileLine(trimmed)};
  const std::string name = FileNameOf(trimmed);
  // A bare name that happens to read as the cache tag's line would mean that line instead.
  if (name.empty() || name == kCacheDirectoryTagRule) return choices;
  if (isFolder) {
    choices.push_back(NameLine(name) + "/");
    return choices;
  }
  if (const std::string_view extension = ExtensionOf(name); !extension.empty()) {
    choices.push_back("*." + NameLine(extension));
  }
  choices.push_back(NameLine(name));
  return choices;
}

}  // namespace replivo
