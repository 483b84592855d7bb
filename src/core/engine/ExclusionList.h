#pragma once

#include <string>
#include <vector>

namespace replivo {

// The file of the data folder that holds the list of exclusions, in the list-file format:
// one line of the list per entry, blank lines and comments as the user wrote them.
inline constexpr const char* kExclusionListFileName = "exclusions.dat";

// The list as the user left it. Without the file, the defaults: the file is written only
// once the user changes the list, and from then on holds it whole, so that a default line
// the user removed stays removed (and an empty file is an empty list). Throws
// platform::FileError "Cannot open file "<path>". <system text>" when the file is there
// but cannot be read.
std::vector<std::string> LoadExclusionList(const std::string& path, const std::vector<std::string>& defaults);

// Replaces the file as one step. Throws platform::FileError "Cannot create file "<path>".
// <system text>"; the file is untouched then. A line must not hold a line end.
void SaveExclusionList(const std::vector<std::string>& lines, const std::string& path);

// The list with every default line it lacks put back: those at the top, in the defaults'
// order, where defaults stand (so that the user's own lines below still win over them);
// the list's own lines stay as they are, in their order.
std::vector<std::string> WithDefaultsRestored(const std::vector<std::string>& lines,
                                              const std::vector<std::string>& defaults);

}  // namespace replivo
