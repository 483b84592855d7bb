/*
 * Reads and writes the exclusion list as a list file and merges missing defaults back into a list;
 * no state is kept between calls.
 */
#include "engine/ExclusionList.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "storage/ListFile.h"

namespace replivo {

std::vector<std::string> LoadExclusionList(const std::string& path, const std::vector<std::string>& defaults) {
  if (!platform::FileExists(path)) return defaults;
  std::vector<std::string> lines;
  LoadListFile(lines, path);
  return lines;
}

void SaveExclusionList(const std::vector<std::string>& lines, const std::string& path) { SaveListFile(lines, path); }

std::vector<std::string> WithDefaultsRestored(const std::vector<std::string>& lines,
                                              const std::vector<std::string>& defaults) {
  std::vector<std::string> restored;
  for (const std::string& line : defaults) {
    // Lines compare as exact text: defaults {a, b} with lines {b, c} put back only a, giving {a,
    // b, c}, and a default edited by even one space counts as missing.
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) restored.push_back(line);
  }
  restored.insert(restored.end(), lines.begin(), lines.end());
  return restored;
}

}  // namespace replivo
