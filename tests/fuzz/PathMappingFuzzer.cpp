// Arbitrary bytes as a storage folder and a source path, under the Linux and the Windows
// path rules. Nothing fails, and every mapping that is not refused lands inside the
// storage folder: the target starts with the storage folder and a separator, and no ".."
// in what follows climbs back out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.h"
#include "engine/PathMapping.h"

using replivo::fuzz::Check;

namespace {

bool IsSeparator(char c, const replivo::PathRules& rules) {
  return rules.folderSeparators.find(c) != std::string_view::npos;
}

// Every text between two separators of the rules, the last one included.
std::vector<std::string_view> Components(std::string_view text, const replivo::PathRules& rules) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsSeparator(text[i], rules)) {
      components.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

void CheckMapping(std::string_view storage, std::string_view source, const replivo::PathRules& rules) {
  const std::vector<std::string> folders = replivo::SplitPath(source, rules);
  std::size_t separators = 0;
  for (char c : source) separators += IsSeparator(c, rules) ? 1 : 0;
  Check(folders.size() == separators, "SplitPath does not give one folder per separator");
  const std::string name = replivo::FileNameOf(source, rules);
  Check(name.find_first_of(rules.nameSeparators) == std::string::npos, "a file name holds a name separator");
  Check(source.ends_with(name), "the file name is not the end of the path");

  const replivo::StorageMapping mapping = replivo::MapToStorage(storage, source, rules);
  if (mapping.refused) return;
  Check(!mapping.fileName.empty() && mapping.fileName != "." && mapping.fileName != "..",
        "a mapping names no file");
  Check(mapping.targetText == mapping.folderText + mapping.fileName, "the target is not the folder and the name");
  std::string prefix(storage);
  if (prefix.empty() || prefix.back() != rules.separator) prefix.push_back(rules.separator);
  Check(mapping.folderText.starts_with(prefix), "the target does not start with the storage folder");
  for (const std::string& folder : mapping.folders) {
    Check(folder != ".." && folder != ".", "a mapped folder is a dot folder");
    for (char c : folder) Check(!IsSeparator(c, rules), "a mapped folder holds a separator");
  }
  for (std::string_view component : Components(std::string_view(mapping.targetText).substr(prefix.size()), rules)) {
    Check(component != "..", "the target climbs out of the storage folder");
  }
  if (!storage.empty()) {
    Check(replivo::IsInsideFolder(mapping.targetText, storage, rules), "the target is not inside the storage folder");
  }
}

}  // namespace

// The input is the storage folder, a NUL, then the source path (which may hold more NULs).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view storage = nul == std::string_view::npos ? std::string_view("/backup") : input.substr(0, nul);
  const std::string_view source = nul == std::string_view::npos ? input : input.substr(nul + 1);
  CheckMapping(storage, source, replivo::kLinuxPathRules);
  CheckMapping(storage, source, replivo::kWindowsPathRules);
  return 0;
}
