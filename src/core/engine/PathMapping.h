#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace replivo {

// How one platform reads a path: which characters end a folder name, after which
// characters the file name begins, and which separator the mapped text uses.
struct PathRules {
  std::string_view folderSeparators;
  std::string_view nameSeparators;
  char separator;
};

// Only "/" separates on Linux: a backslash or a colon is part of a name there.
inline constexpr PathRules kLinuxPathRules{"/", "/", '/'};
// Windows: both slashes separate folders; the file name follows the last backslash or colon.
inline constexpr PathRules kWindowsPathRules{"\\/", "\\:", '\\'};

#ifdef _WIN32
inline constexpr const PathRules& kNativePathRules = kWindowsPathRules;
#else
inline constexpr const PathRules& kNativePathRules = kLinuxPathRules;
#endif

// The folder names of the path, in order: every text that a separator ends, empty ones
// included. The text after the last separator (the file name) is not among them.
std::vector<std::string> SplitPath(std::string_view path, const PathRules& rules = kNativePathRules);

// The text after the last name separator; the whole path when it has none.
std::string FileNameOf(std::string_view path, const PathRules& rules = kNativePathRules);

// Where a source file's copy goes inside the storage folder: the source's folders without
// the first one (the drive, or the empty text before a leading "/"), then its file name.
struct StorageMapping {
  bool refused = false;             // the path would lead out of the storage folder
  std::vector<std::string> folders;  // below the storage folder, "." and ".." resolved
  std::string fileName;
  std::string folderText;  // storage folder, folders and separators, ending in a separator
  std::string targetText;  // folderText followed by the file name
};

StorageMapping MapToStorage(std::string_view storageFolder, std::string_view sourcePath,
                            const PathRules& rules = kNativePathRules);

// True when path is folder itself or lies below it (by the platform's path rules, as text).
bool IsInsideFolder(std::string_view path, std::string_view folder,
                    const PathRules& rules = kNativePathRules);

}  // namespace replivo
