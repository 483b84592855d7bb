#include "engine/FileCloner.h"

#include "engine/PathMapping.h"
#include "platform/FileSystem.h"

namespace replivo {
namespace {

std::string CopyErrorLine(const std::string& path, const StorageMapping& mapping, const std::string& reason) {
  return "Error copying \"" + path + "\" to \"" + mapping.targetText + "\". " + reason;
}

}  // namespace

CloneResult FileCloner::StorageMissing(const CloneOptions& options) {
  activity_.Log("Storage folder not found: " + options.storageFolder);
  return {CloneStatus::StorageMissing};
}

void FileCloner::SetCurrentFile(const std::string& path) { state_.SetCurrentFile(path); }

void FileCloner::CountCopy(std::int64_t size) {
  activity_.StepProgress();
  state_.CountCopy(size);
}

CloneResult FileCloner::CloneFile(const std::string& path, const CloneOptions& options) {
  if (state_.Closing) return {CloneStatus::Skipped};
  if (!platform::IsAbsolutePath(options.storageFolder)) return StorageMissing(options);
  const StorageMapping mapping = MapToStorage(options.storageFolder, path);
  if (mapping.refused) {
    if (!platform::FileExists(path)) {
      activity_.Log("File not found: " + path);
      return {CloneStatus::NotFound};
    }
    activity_.Log("Not copied, the path leads out of the storage folder: " + path);
    return {CloneStatus::Refused};
  }

  const platform::CopyTarget target{options.storageFolder, mapping.folders, mapping.fileName};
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
    const std::string createError = writer_.CreateFolders(target);
    copy = writer_.Copy(path, target);
    if (copy.status == platform::CopyStatus::FolderMissing) {
      copy = {platform::CopyStatus::Failed, createError.empty() ? copy.errorText : createError, {}};
    }
  }
  if (copy.status == platform::CopyStatus::Copied && options.resetMark) {
    index_.ClearMark(path, copy.source);
  }
  SetCurrentFile({});

  if (state_.Closing) return {CloneStatus::Skipped};
  switch (copy.status) {
    case platform::CopyStatus::Copied:
      // The copy holds exactly the bytes that were read.
      CountCopy(copy.source.size);
      return {CloneStatus::Copied};
    case platform::CopyStatus::SourceChanged:
      activity_.Log("File changed while it was copied, the older copy is kept: " + path);
      // A file deleted meanwhile has nothing more to copy.
      return {CloneStatus::ChangedWhileCopying, platform::FileExists(path)};
    case platform::CopyStatus::SourceMissing:
      activity_.Log("File not found: " + path);
      return {CloneStatus::NotFound};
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
