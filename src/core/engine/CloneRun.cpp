#include "engine/CloneRun.h"

#include "engine/StatusTexts.h"
#include "platform/FileSystem.h"

namespace replivo {

CloneRun::CloneRun(EngineState& state, ChangeMarks& index, const SharedCloneOptions& options, ActivitySink& activity,
                   std::string partialCopyNote, QueueEnd end)
    : end_(end),
      state_(state),
      index_(index),
      options_(options),
      activity_(activity),
      cloner_(state, index, activity, std::move(partialCopyNote)) {}

CloneStep CloneRun::Stop(CloneStep how) {
  const bool storageThere = cloner_.PlaceWrittenCopies();
  if (how == CloneStep::Closing) return how;
  return AfterPlacing(storageThere, how);
}

CloneStep CloneRun::AfterPlacing(bool storageThere, CloneStep otherwise) {
  if (!storageThere) return StorageGone();
  if (cloner_.FoundDriveFull()) return CloneStep::StorageFull;
  return otherwise;
}

CloneStep CloneRun::StorageGone() {
  storageText_.reset();  // looked at anew when the run goes on
  return CloneStep::StorageMissing;
}

const StorageFolderInUse& CloneRun::StorageFolderFor(const std::string& text) {
  if (storageText_ != text) {
    // The copies written so far belong to the folder they were written for.
    cloner_.PlaceWrittenCopies();
    storage_ = index_.UseStorageFolder(text);
    storageText_ = text;
  }
  return storage_;
}

bool CloneRun::LeftForItsTwin(const std::string& path) {
  const std::string twin = twins_.TwinOf(path);
  if (twin.empty()) return false;
  const std::string line = texts::CaseTwinsNotCopied(path, twin);
  if (state_.NoteCaseTwins(path, twin, line)) activity_.Log(line);
  return true;
}

CloneStep CloneRun::Step() {
  if (state_.Closing) return Stop(CloneStep::Closing);
  if (state_.QueueCount() == 0) return Stop(CloneStep::Finished);
  if (state_.PauseQueue || state_.HoldQueue) return Stop(CloneStep::Paused);
  // The run beside this one found the drive full: no copy is tried against it again.
  if (state_.Room.Full()) return Stop(CloneStep::StorageFull);
  std::optional<std::string> entry = state_.TakeEntry(end_);
  if (!entry) {
    // The entries left are in hand, this run's or the other's, or still being written.
    // Placing this run's copies frees those that changed again meanwhile.
    const bool storageThere = cloner_.PlaceWrittenCopies();
    if (const CloneStep placed = AfterPlacing(storageThere, CloneStep::Copied); placed != CloneStep::Copied) {
      return placed;
    }
    entry = state_.TakeEntry(end_);
    if (!entry) return CloneStep::Finished;
  }
  const std::string& path = *entry;
  const CloneOptions options = options_.Get();
  if (!options.storageRefusal.empty()) {
    // The controller says why; the entries wait for a storage folder that can be used.
    state_.GiveBackEntry(path);
    return Stop(CloneStep::StorageMissing);
  }
  if (exclusions_.Excludes(options.exclusions, path)) {
    // Queued before the list kept it out (or read back from the queue file): it leaves the
    // queue uncopied, and a copy from before stays as it was.
    state_.DropTakenEntry(path);
    return CloneStep::Copied;
  }
  if (options.sizeLimitBytes > 0 && platform::FileSizeOf(path) > options.sizeLimitBytes) {
    // Said once a run for each file: a log being written all day would fill the log.
    const std::string line = texts::TooLargeNotCopied(path, options.sizeLimitBytes);
    if (state_.NoteTooLarge(path, line)) activity_.Log(line);
    state_.DropTakenEntry(path);
    return CloneStep::Copied;
  }
  const StorageFolderInUse& storage = StorageFolderFor(options.storageFolder);
  if (storage.present && storage.ignoresLetterCase && LeftForItsTwin(path)) {
    // The mark stays: should the twin go, the next scan finds the file.
    state_.DropTakenEntry(path);
    return CloneStep::Copied;
  }
  const CloneResult result = cloner_.CloneFile(path, options, storage);
  if (result.status == CloneStatus::StorageFull) {
    state_.GiveBackEntry(path);
    return Stop(CloneStep::StorageFull);
  }
  if (result.status == CloneStatus::StorageMissing || result.status == CloneStatus::Skipped) {
    state_.GiveBackEntry(path);
    if (result.status == CloneStatus::Skipped) return Stop(CloneStep::Closing);
    storageText_.reset();  // looked at anew when the run goes on
    return Stop(CloneStep::StorageMissing);
  }
  // A written copy's entry stays queued until the copy is placed.
  if (result.status != CloneStatus::Written) state_.DropTakenEntry(path);
  // A file that changed while it was copied is being written: it is copied again once it
  // has been quiet, not at once, when it would most likely change under the copy again.
  if (result.queueAgain) state_.Enqueue(path, platform::FileSizeOf(path), activity_, FileChange::Written);
  if (!cloner_.PlacingDue()) return CloneStep::Copied;
  const bool storageThere = cloner_.PlaceWrittenCopies();
  return AfterPlacing(storageThere, CloneStep::Copied);
}

}  // namespace replivo
