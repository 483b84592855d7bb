#include "engine/PathEllipsis.h"

#include <algorithm>
#include <vector>

namespace replivo {
namespace {

// The root (the empty text before a leading separator) or a drive such as "C:".
bool IsRootOrDrive(const std::string& first, const PathRules& rules) {
  if (first.empty()) return true;
  return rules.separator == '\\' && first.size() == 2 && first[1] == ':';
}

}  // namespace

std::string FitPathToWidth(std::string_view text, int maxWidth,
                           const std::function<int(std::string_view)>& widthOf, const PathRules& rules) {
  if (widthOf(text) <= maxWidth) return std::string(text);
  const std::size_t lastSeparator = text.find_last_of(rules.folderSeparators);
  if (lastSeparator == std::string_view::npos) return std::string(text);

  const std::string name(text.substr(lastSeparator + 1));
  std::vector<std::string> folders = SplitPath(text, rules);
  std::string drive;
  bool hasDrive = false;
  if (!folders.empty() && IsRootOrDrive(folders.front(), rules)) {
    drive = folders.front();
    hasDrive = true;
    folders.erase(folders.begin());
  }
  const std::string ellipsis = std::string("...") + rules.separator;

  auto compose = [&](std::size_t firstKept, bool keepDrive, bool keepEllipsis) {
    std::string result;
    if (keepDrive) result += drive + rules.separator;
    if (keepEllipsis) result += ellipsis;
    for (std::size_t i = firstKept; i < folders.size(); ++i) result += folders[i] + rules.separator;
    return result + name;
  };
  // A text before the path ("Scanning /home/...") stands where a root would: the first cut
  // takes it together with the first folder.
  const std::size_t firstCut = hasDrive ? 1 : std::min<std::size_t>(2, folders.size());
  for (std::size_t cut = firstCut; cut <= folders.size(); ++cut) {
    const std::string candidate = compose(cut, hasDrive, true);
    if (widthOf(candidate) <= maxWidth) return candidate;
  }
  if (hasDrive) {
    const std::string candidate = compose(folders.size(), false, true);
    if (widthOf(candidate) <= maxWidth) return candidate;
  }
  return name;
}

}  // namespace replivo
