#pragma once

#include <string>
#include <string_view>

namespace replivo::platform {

// The form in which two paths that name the same file are equal text: the path itself on
// Linux, whose file systems tell letter case apart; the path in one letter case on Windows.
std::string PathIdentity(std::string_view path);

inline bool SamePath(std::string_view a, std::string_view b) { return PathIdentity(a) == PathIdentity(b); }

}  // namespace replivo::platform
