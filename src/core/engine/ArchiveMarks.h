#pragma once

#include <mutex>
#include <string>

#include "engine/ChangeMarks.h"

namespace replivo {

// The marks as Windows keeps them: the archive attribute of each file, which the system
// sets on every write and a copy clears. There is one mark per file, whatever the storage
// folder, so a storage folder new to the program does not get every file: the original
// behaviour, which the attribute cannot do better.
class ArchiveMarks final : public ChangeMarks {
 public:
  explicit ArchiveMarks(LogLine logLine) : logLine_(std::move(logLine)) {}

  // Present when the text names an existing folder at an absolute path; its drive is not
  // checked.
  StorageFolderInUse FindStorageFolder(const std::string& text) override;
  StorageFolderInUse UseStorageFolder(const std::string& text) override;

  bool IsMarked(StorageFolderId folder, const std::string& path, const platform::FileStamp& now) override;
  // Clears the attribute at once, unless the file changed after it was read for its copy.
  void ClearMark(StorageFolderId folder, const std::string& path, const platform::FileStamp& copied) override;
  void Flush() override {}

  // The one folder id: every storage folder shares the files' attributes.
  static constexpr StorageFolderId kFolderId = 1;

 private:
  LogLine logLine_;
  std::mutex logMutex_;
  bool failing_ = false;  // a failure is logged once until clearing works again
};

}  // namespace replivo
