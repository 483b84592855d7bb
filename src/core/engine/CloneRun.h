#pragma once

#include <optional>
#include <string>

#include "engine/ActivitySink.h"
#include "engine/CaseTwins.h"
#include "engine/ChangeMarks.h"
#include "engine/CloneOptions.h"
#include "engine/ExclusionsByFolder.h"
#include "engine/EngineState.h"
#include "engine/FileCloner.h"

namespace replivo {

// How a clone run stands after a step.
enum class CloneStep {
  Copied,          // one entry was handled (copied, failed or skipped): go on
  Finished,        // the queue is empty, or its entries are taken by the run beside this one or still being written
  Paused,          // a pause was asked for: the entries stay queued
  StorageMissing,  // the storage folder is gone or was never chosen: the entries stay queued
  StorageFull,     // the storage drive has no room (the state's Room tells what was needed):
                   // the entries stay queued
  Closing,         // the program is closing
};

// One run through the file queue, one entry per step: takes the first entry (or the last),
// copies it with the options as they are at that moment, and drops it once its copy is in
// place (at once when the copy failed or was not needed); a file that changed while it was
// copied goes back into the queue, to be taken again once it has settled. The copies are
// put in place in batches, and whatever is written when the run stops is put in place
// before it says so. Steps run on the clone worker's thread; a test steps it directly.
class CloneRun {
 public:
  // partialCopyNote: the file noting the copies being written (see StorageWriter). end:
  // where in the queue the run takes its entries; two runs from both ends copy side by
  // side, each in folders of its own.
  CloneRun(EngineState& state, ChangeMarks& index, const SharedCloneOptions& options, ActivitySink& activity,
           std::string partialCopyNote = {}, QueueEnd end = QueueEnd::First);

  CloneStep Step();

 private:
  // Puts the written copies in place and stops; as StorageMissing when the drive is gone.
  CloneStep Stop(CloneStep how);
  // The storage drive is gone: the entries stay queued, and the folder is looked at anew.
  CloneStep StorageGone();
  // After the written copies were placed: how the run goes on when the drive took them all.
  CloneStep AfterPlacing(bool storageThere, CloneStep otherwise);

  QueueEnd end_;
  ExclusionsByFolder exclusions_;
  // True when the file is left uncopied because a twin differing only in letter case would
  // share its copy; says so once per pair and run.
  bool LeftForItsTwin(const std::string& path);
  // The storage folder the text names, looked up again when the text changed.
  const StorageFolderInUse& StorageFolderFor(const std::string& text);

  EngineState& state_;
  ChangeMarks& index_;
  const SharedCloneOptions& options_;
  ActivitySink& activity_;
  FileCloner cloner_;
  CaseTwins twins_;
  std::optional<std::string> storageText_;  // the text storage_ was looked up for
  StorageFolderInUse storage_;
};

}  // namespace replivo
