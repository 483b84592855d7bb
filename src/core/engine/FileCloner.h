#pragma once

#include <chrono>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/EngineState.h"
#include "engine/ActivitySink.h"
#include "engine/ChangeMarks.h"
#include "engine/CloneOptions.h"
#include "engine/PathMapping.h"
#include "platform/StorageWriter.h"

namespace replivo {

enum class CloneStatus {
  Written,              // the copy is written; it is put in place and counted with its batch
  ChangedWhileCopying,  // the file was written to or replaced during the copy: the old copy was kept
  Failed,               // "Error copying ..." was logged; the mark stays
  NotFound,             // "File not found: ..." was logged
  StorageMissing,       // the storage folder is not there, or not on its drive: stop the run
  StorageFull,          // the storage drive is full, and versions could not make room: stop the
                        // run; what the copy needed is told to the state's Room
  Refused,              // the path would lead out of the storage folder, or the copy onto the file itself
  Skipped,              // the program is closing: not counted, nothing logged
};

struct CloneResult {
  CloneStatus status = CloneStatus::Skipped;
  // The file has changes that no copy holds yet: it belongs in the queue again.
  bool queueAgain = false;
};

// Copies queued files into the storage folder, each under its own folder path without the
// first component, creating the folders it needs and replacing an older copy as one step.
// Copies are put in place in batches, once their data is on disk; only then are they
// counted and their marks cleared, so that a power cut never leaves a file recorded as
// copied whose copy is not there. Used by the clone worker on its thread; log lines and
// the progress step go to activity in the order they happen.
class FileCloner {
 public:
  // partialCopyNote: the file noting the copies being written (see StorageWriter).
  FileCloner(EngineState& state, ChangeMarks& index, ActivitySink& activity, std::string partialCopyNote = {})
      : state_(state),
        index_(index),
        activity_(activity),
        writer_(std::move(partialCopyNote)),
        copier_(state.NewCopierId()) {}
  ~FileCloner();
  FileCloner(const FileCloner&) = delete;
  FileCloner& operator=(const FileCloner&) = delete;

  // Writes the file's copy into the storage folder as the index found it. The file's
  // changed-since-copy mark is cleared when the options ask for it, once the copy is placed.
  CloneResult CloneFile(const std::string& path, const CloneOptions& options, const StorageFolderInUse& storage);

  // Puts the written copies in place; counts them, clears their marks and drops their
  // taken entries from the queue, or logs why not. False when the storage drive is gone:
  // the entries of the copies it did not take are given back, and the run must stop.
  // A copy the full drive did not take gives its entry back too, and FoundDriveFull says so.
  bool PlaceWrittenCopies();
  // A copy was not placed since the last call for want of room: the run must stop.
  bool FoundDriveFull() { return std::exchange(placingMetFull_, false); }
  // True when the written copies should be placed now: the batch is full, or its first
  // copy has waited long enough.
  bool PlacingDue() const;

 private:
  // A copy written but not yet in place.
  struct WrittenCopy {
    std::string path;
    std::string targetText;
    platform::FileStamp source;
    StorageFolderId folder = 0;  // whose mark to clear; 0 for none
    bool counted = true;         // false for a copy finished while the program closes
  };

  CloneResult StorageMissing(const CloneOptions& options);
  void SetCurrentFile(const std::string& path);
  // The permission bits of the source folders that the copy's folders stand for, outermost
  // first, as far as they can be read: the copy's folders are made no wider.
  const platform::FolderModes& SourceFolderModes(const std::string& path, const StorageMapping& mapping);
  // Once, for a copy that found the storage drive full: removes the oldest versions to make
  // room and copies again.
  platform::CopyResult CopyAgainWithRoom(const std::string& path, const platform::CopyTarget& target,
                                         const platform::CopyResult& failed);

  EngineState& state_;
  ChangeMarks& index_;
  ActivitySink& activity_;
  platform::StorageWriter writer_;
  CopierId copier_;
  std::vector<WrittenCopy> written_;
  std::unordered_set<std::string> writtenTargets_;
  bool noVersionsToGiveWay_ = false;  // a full drive found no version left to remove
  bool sparedRecent_ = false;         // the last look at the versions kept the last day's
  bool placingMetFull_ = false;
  // The source folder bits of the last copy's folder, by the copy's folder.
  std::string modesFolderText_;
  platform::FolderModes folderModes_;
};

}  // namespace replivo
