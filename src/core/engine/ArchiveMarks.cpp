/*
 * Keeps the change marks in the files' own archive attributes: IsMarked reads the attribute and
 * ClearMark resets it after a copy. Storage folders are only looked up, and the folder id plays no
 * part in either call.
 */
#include "engine/ArchiveMarks.h"

#include "platform/ArchiveAttribute.h"
#include "platform/FileSystem.h"

namespace replivo {

StorageFolderInUse ArchiveMarks::FindStorageFolder(const std::string& text) {
  if (!platform::IsAbsolutePath(text) || !platform::FolderExists(text)) return {};
  return {true, kFolderId, 0};
}

StorageFolderInUse ArchiveMarks::UseStorageFolder(const std::string& text) {
  StorageFolderInUse folder = FindStorageFolder(text);
  // Looked up only for a run about to copy; FindStorageFolder leaves this false whatever the
  // folder does.
  if (folder.present) folder.ignoresLetterCase = platform::FolderIgnoresLetterCase(text, {});
  return folder;
}

bool ArchiveMarks::IsMarked(StorageFolderId, const std::string& path, const platform::FileStamp&) {
  return platform::HasArchiveAttribute(path);
}

void ArchiveMarks::ClearMark(StorageFolderId, const std::string& path, const platform::FileStamp& copied) {
  const std::string error = platform::ClearArchiveAttributeIfUnchanged(path, copied);
  // Taken after the file access, so threads wait for each other only around failing_ and the log.
  std::lock_guard lock(logMutex_);
  if (!error.empty() && !failing_ && logLine_) {
    // The file keeps its mark and is copied once more at the next scan: a copy too many.
    logLine_("Cannot reset the archive attribute of \"" + path + "\". " + error);
  }
  // Fail, fail, success, fail logs the first and the last failure, whichever files they concern.
  failing_ = !error.empty();
}

std::unique_ptr<ChangeMarks> OpenChangeMarks(const std::string&, ChangeMarks::LogLine logLine) {
  return std::make_unique<ArchiveMarks>(std::move(logLine));
}

}  // namespace replivo
