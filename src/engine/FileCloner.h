#pragma once

#include <string>

#include "app/EngineState.h"
#include "engine/ActivitySink.h"
#include "engine/CloneIndex.h"
#include "engine/CloneOptions.h"

namespace replivo {

enum class CloneStatus {
  Copied,               // counted; the target holds the file as it was read
  ChangedWhileCopying,  // the file was written to during the copy: the old copy was kept
  Failed,               // "Error copying ..." was logged; the mark stays
  NotFound,             // "File not found: ..." was logged
  StorageMissing,       // the storage folder is not an existing absolute folder: stop the run
  Refused,              // the path would lead out of the storage folder
  Skipped,              // the program is closing: not counted, nothing logged
};

struct CloneResult {
  CloneStatus status = CloneStatus::Skipped;
  // The file has changes that no copy holds yet: it belongs in the queue again.
  bool queueAgain = false;
};

// Copies one queued file into the storage folder under its own folder path (without the
// first component), creating the folders it needs, replacing an older copy as one step.
// Clears the file's changed-since-copy mark when the options ask for it and the copy holds
// the file as it is. Runs on the clone worker's thread; log lines and the progress step go
// to activity in the order they happen.
CloneResult CloneFile(EngineState& state, const std::string& path, const CloneOptions& options,
                      CloneIndex& index, ActivitySink& activity);

}  // namespace replivo
