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
// left set for that reason, else the system's text. Each clear is recorded for the change
// watcher, since Windows reports it as it reports a write (see common/OwnArchiveClears.h).
// Windows only.
std::string ClearArchiveAttributeIfUnchanged(const std::string& path, const FileStamp& copied);

// For the change watcher, at a report of a file written to: true when it is the report of
// the program's own clear of the file's attribute, moments ago, and of nothing else (the
// file is as that clear left it). The file is looked at only when such a clear is recorded.
// Answers true once per clear. Windows only.
bool IsOwnArchiveClear(const std::string& path);

}  // namespace replivo::platform
