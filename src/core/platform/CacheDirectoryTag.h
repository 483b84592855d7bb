#pragma once

#include <string>
#include <string_view>

namespace replivo::platform {

// The Cache Directory Tagging convention: a program that keeps a cache marks its folder
// with a file of this name that begins with this signature, so that backups can pass over
// what the program can make again.
inline constexpr std::string_view kCacheDirectoryTagName = "CACHEDIR.TAG";
inline constexpr std::string_view kCacheDirectoryTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// True when the folder holds a regular file of that name (a link to one counts) whose
// first 43 bytes are exactly the signature. False when there is none, it is shorter or
// other, or it cannot be read: a tag that cannot be read keeps nothing out of the backup.
bool FolderHoldsCacheDirectoryTag(const std::string& folder);

}  // namespace replivo::platform
