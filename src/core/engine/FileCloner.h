#pragma once

#include <string>

#include "engine/EngineState.h"
#include "engine/ActivitySink.h"
#include "engine/CloneIndex.h"
#include "engine/CloneOptions.h"
#include "platform/StorageWriter.h"

namespace replivo {

enum class CloneStatus {
  Copied,               // counted; the target holds the file as it is
  ChangedWhileCopying,  // the file was written to or replaced during the copy: the old copy was kept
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

// Copies queued files into the storage folder, each under its own folder path without the
// first component, creating the folders it needs and replacing an older copy as one step.
// Used by the clone worker on its thread; log lines and the progress step go to activity
// in the order they happen.
class FileCloner {
 public:
  FileCloner(EngineState& state, CloneIndex& index, ActivitySink& activity)
      : state_(state), index_(index), activity_(activity) {}

  // Clears the file's changed-since-copy mark when the options ask for it; a copy is only
  // put in place when it holds the file as it is.
  CloneResult CloneFile(const std::string& path, const CloneOptions& options);

 private:
  CloneResult StorageMissing(const CloneOptions& options);
  void SetCurrentFile(const std::string& path);
  void CountCopy(std::int64_t size);

  EngineState& state_;
  CloneIndex& index_;
  ActivitySink& activity_;
  platform::StorageWriter writer_;
};

}  // namespace replivo
