#include "engine/FileCloner.h"

#include <algorithm>

#include "engine/PathMapping.h"
#include "engine/StatusTexts.h"
#include "engine/StoredFolderModes.h"
#include "engine/ThinVersions.h"
#include "platform/FileSystem.h"
#include "platform/LocalClock.h"
#include "platform/Permissions.h"

namespace replivo {
namespace {

std::string CopyErrorLine(const std::string& path, const StorageMapping& mapping, const std::string& reason) {
  return "Error copying \"" + path + "\" to \"" + mapping.targetText + "\". " + reason;
}

}  // namespace

FileCloner::~FileCloner() { PlaceWrittenCopies(); }

CloneResult FileCloner::StorageMissing(const CloneOptions&) {
  // The run stops and its owner says so, once, whichever of the runs found it missing.
  return {CloneStatus::StorageMissing};
}

platform::CopyResult FileCloner::CopyAgainWithRoom(const std::string& path, const platform::CopyTarget& target,
                                                  const platform::CopyResult& failed) {
  // Earlier versions give way to a current copy; when they cannot, the copy fails as it did,
  // and so do the next ones of this cloner without another look at every version.
  if (noVersionsToGiveWay_) return failed;
  const ThinningCounts made =
      MakeRoomForCopy(target.storageRoot, platform::FileSizeOf(path), platform::WallClockNowNs(), activity_);
  sparedRecent_ = made.spared > 0;
  if (!made.roomLine.empty()) state_.Room.VersionsGaveWay(made.roomLine);
  if (made.removed == 0) {
    noVersionsToGiveWay_ = true;
    return failed;
  }
  return writer_.Copy(path, target);
}

void FileCloner::SetCurrentFile(const std::string& path) { state_.SetCurrentFile(copier_, path); }

const platform::FolderModes& FileCloner::SourceFolderModes(const std::string& path, const StorageMapping& mapping) {
  // The queue comes in path order: the files of one folder follow each other.
  if (mapping.folderText == modesFolderText_) return folderModes_;
  modesFolderText_ = mapping.folderText;
  folderModes_ = replivo::SourceFolderModes(path, mapping);
  return folderModes_;
}

bool FileCloner::PlacingDue() const {
  return !written_.empty() && writer_.PlacingDue(std::chrono::steady_clock::now());
}

bool FileCloner::PlaceWrittenCopies() {
  if (written_.empty()) return true;
  const std::vector<platform::WriteOutcome> outcomes = writer_.PlaceWrittenCopies();
  bool storageThere = true;
  for (std::size_t i = 0; i < written_.size(); ++i) {
    const WrittenCopy& copy = written_[i];
    const platform::WriteOutcome& outcome = outcomes[i];
    if (outcome.fault == platform::WriteFault::StorageGone) {
      // Not a failure of the file: it is copied once the drive is back.
      storageThere = false;
      if (copy.counted) state_.GiveBackEntry(copy.path);
      continue;
    }
    if (outcome.driveFull) {
      // Nor is a drive without room: it is copied once there is room.
      placingMetFull_ = true;
      state_.Room.MetFull({static_cast<std::uint64_t>(std::max<std::int64_t>(copy.source.size, 0)), false});
      if (copy.counted) state_.GiveBackEntry(copy.path);
      continue;
    }
    if (!outcome.Done()) {
      const std::string reason =
          outcome.fault == platform::WriteFault::NameNotHeld ? texts::kNameNotHeld : outcome.errorText;
      activity_.Log("Error copying \"" + copy.path + "\" to \"" + copy.targetText + "\". " + reason);
      // A copy finished while the program closes has given its entry back already.
      if (copy.counted) state_.DropTakenEntry(copy.path);
      continue;
    }
    if (copy.folder != 0) index_.ClearMark(copy.folder, copy.path, copy.source);
    if (!copy.counted) continue;
    // The copy holds exactly the bytes that were read.
    activity_.StepProgress();
    state_.CountPlacedCopy(copy.path, copy.source.size);
  }
  index_.Flush();
  written_.clear();
  writtenTargets_.clear();
  SetCurrentFile({});
  return storageThere;
}

CloneResult FileCloner::CloneFile(const std::string& path, const CloneOptions& options,
                                  const StorageFolderInUse& storage) {
  if (state_.Closing) return {CloneStatus::Skipped};
  if (!storage.present || !platform::IsAbsolutePath(options.storageFolder)) return StorageMissing(options);
  const StorageMapping mapping = MapToStorage(options.storageFolder, path);
  if (mapping.refused) {
    if (!platform::FileExists(path)) {
      activity_.Log("File not found: " + path);
      return {CloneStatus::NotFound};
    }
    activity_.Log("Not copied, the path leads out of the storage folder: " + path);
    return {CloneStatus::Refused};
  }

  // A second copy of one target waits for the first to be in place: the later one wins.
  if (writtenTargets_.count(mapping.targetText) != 0 && !PlaceWrittenCopies()) return StorageMissing(options);
  const platform::CopyTarget target{options.storageFolder, mapping.folders, mapping.fileName, storage.device,
                                     options.keepVersions, SourceFolderModes(path, mapping)};
  SetCurrentFile(path);
  platform::CopyResult copy = writer_.Copy(path, target);
  if (copy.status == platform::CopyStatus::FolderMissing) {
    // Only now is the storage folder itself looked at: while the copies' folders stand,
    // it stands too.
    if (!platform::FolderExists(options.storageFolder)) {
      SetCurrentFile({});
      return StorageMissing(options);
    }
    activity_.Log("Creating directory \"" + mapping.folderText + "\"");
    // A failure to create shows as the copy's failure, with the system's reason.
    const platform::WriteOutcome created = writer_.CreateFolders(target);
    if (created.fault == platform::WriteFault::StorageGone) {
      copy = {platform::CopyStatus::StorageGone, {}, {}};
    } else if (created.fault == platform::WriteFault::NameNotHeld) {
      copy = {platform::CopyStatus::Failed, texts::kNameNotHeld, {}};
    } else if (created.driveFull) {
      copy = {platform::CopyStatus::Failed, created.errorText, {}, true};
    } else {
      copy = writer_.Copy(path, target);
      if (copy.status == platform::CopyStatus::FolderMissing) {
        copy = {platform::CopyStatus::Failed, created.Done() ? copy.errorText : created.errorText, {}};
      }
    }
  }
  if (copy.status == platform::CopyStatus::Failed && copy.driveFull) copy = CopyAgainWithRoom(path, target, copy);
  if (copy.status == platform::CopyStatus::Failed && copy.driveFull && !state_.Closing) {
    // Not the file's failure: it waits in the queue, and the run with it, for room.
    SetCurrentFile({});
    const std::int64_t size = platform::FileSizeOf(path);
    state_.Room.MetFull({static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)), sparedRecent_});
    return {CloneStatus::StorageFull};
  }
  // A copy written is not done until it is put in place, which for a large batch takes
  // longer than writing it: it stays the file shown until then, or until the next copy.
  if (copy.status != platform::CopyStatus::Written) SetCurrentFile({});
  if (copy.status == platform::CopyStatus::Written) {
    written_.push_back({path, mapping.targetText, copy.source, options.resetMark ? storage.id : 0});
    writtenTargets_.insert(mapping.targetText);
  }

  if (state_.Closing) {
    // A good copy all the same: it is put in place, but the run it belonged to is over.
    if (copy.status == platform::CopyStatus::Written) written_.back().counted = false;
    return {CloneStatus::Skipped};
  }
  switch (copy.status) {
    case platform::CopyStatus::Written:
      return {CloneStatus::Written};
    case platform::CopyStatus::StorageGone:
      return StorageMissing(options);
    case platform::CopyStatus::SourceChanged:
      activity_.Log("File changed while it was copied, the older copy is kept: " + path);
      // A file deleted meanwhile has nothing more to copy.
      return {CloneStatus::ChangedWhileCopying, platform::FileExists(path)};
    case platform::CopyStatus::SourceMissing:
      activity_.Log("File not found: " + path);
      return {CloneStatus::NotFound};
    case platform::CopyStatus::TargetIsSource:
      activity_.Log("Not copied, the copy would replace the file itself: " + path);
      return {CloneStatus::Refused};
    case platform::CopyStatus::NotRegularFile:
      activity_.Log(CopyErrorLine(path, mapping, "Not a regular file"));
      return {CloneStatus::Failed};
    case platform::CopyStatus::FolderMissing:
    case platform::CopyStatus::Failed:
      break;
  }
  activity_.Log(CopyErrorLine(path, mapping, copy.errorText));
  return {CloneStatus::Failed};
}

}  // namespace replivo
