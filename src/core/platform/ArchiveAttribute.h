#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace replivo::platform {

// The file's archive attribute, which Windows sets whenever the file is written to: set
// means changed since it was last backed up. A file that cannot be looked at counts as
// changed. Windows only.
bool HasArchiveAttribute(const std::string& path);

// Clears the attribute when the file is still as it was when copied (the stamp); a file
// written to since keeps it, so that its change is not lost. Returns "" when cleared or
// left set for that reason, else the system's text. Windows only.
std::string ClearArchiveAttributeIfUnchanged(const std::string& path, const FileStamp& copied);

}  // namespace replivo::platform
