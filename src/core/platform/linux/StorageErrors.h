#pragma once
// What an error number from the storage drive tells the writer: whether the drive itself is
// gone, or one name or one write failed.
#include <string>

#include "platform/StorageWriter.h"

namespace replivo::platform {

// Errors that tell of the drive rather than of one file: its FUSE daemon or network
// connection died, it was pulled out, or a handle outlived it.
bool DriveGoneError(int error);

// The drive, or the user's quota on it, has no room left.
bool DriveFullError(int error);

// Whether the storage folder still opens: a stat of it may answer from a cache while
// nothing on its drive opens any more.
bool StorageFolderOpens(const CopyTarget& target);

// A write to the storage drive that failed with the error.
WriteOutcome FaultOf(int error);

// The rename of a complete temporary copy in the folder to its own name failed with the
// error: the drive is gone, it refuses that name (the temporary one, which every drive
// holds, is still there), or the rename failed otherwise.
WriteOutcome RenameFault(int folder, const std::string& partialName, int error);

// A copy that failed with the error; the drive (or the user's quota on it) may be full.
CopyResult CopyFailure(int error);

}  // namespace replivo::platform
