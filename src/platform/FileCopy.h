#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace replivo::platform {

// Where a backup copy goes: the storage folder, the folders below it and the file name.
// Empty and "." folder names are passed over; ".." is never followed.
struct CopyTarget {
  std::string storageRoot;
  std::vector<std::string> folders;
  std::string fileName;
};

enum class CopyStatus {
  Copied,          // the target now holds the source's contents
  SourceMissing,   // nothing at the source path any more
  NotRegularFile,  // a device, pipe or socket: nothing to copy
  SourceChanged,   // written to while it was read; the target was left as it was
  Failed,          // errorText says why; the target was left as it was
};

struct CopyResult {
  CopyStatus status = CopyStatus::Failed;
  std::string errorText;  // the system's text, for Failed
  FileStamp source;       // the source as it was read, for Copied
};

// Every copy is first written to a file of this name prefix in the target's folder and
// renamed over the target once complete, so a file with this prefix is never a backup copy.
inline constexpr std::string_view kPartialCopyPrefix = ".replivo-part-";

// The name of the temporary file for a target: it depends only on the target's name, so
// that a copy left behind by a crash is removed by the next copy of the same file.
std::string PartialCopyName(const std::string& fileName);

// True when each folder of the target exists below the storage folder as a real folder
// (a link inside the storage folder does not count).
bool TargetFolderExists(const CopyTarget& target);

// Creates the target's missing folders; returns the system's text on failure, else "".
std::string CreateTargetFolders(const CopyTarget& target);

// Copies the source file over the target, all or nothing, keeping its modification time
// and permission bits. The target's folders must exist; nothing outside the storage
// folder is ever written, even through links placed inside it.
CopyResult CopyFileToTarget(const std::string& source, const CopyTarget& target);

}  // namespace replivo::platform
