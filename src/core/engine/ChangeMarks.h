#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/StorageFolders.h"
#include "platform/FileSystem.h"

namespace replivo {

// A storage folder as the marks find it, with the file system a run must find it on.
struct StorageFolderInUse {
  bool present = false;
  StorageFolderId id = 0;
  std::uint64_t device = 0;  // 0: not checked
  // Its file system takes names that differ only in letter case for one name: two sources
  // such as "Report.txt" and "report.txt" would share one copy there.
  bool ignoresLetterCase = false;
};

// The changed-since-copy mark of every source file: set by a change, cleared once an
// unchanged copy of the file is in place. On Linux the program keeps the marks itself, in
// the clone index; on Windows the mark is the file's archive attribute. The scan asks for
// marks, the clone run clears them. Safe to use from any thread.
class ChangeMarks {
 public:
  using LogLine = std::function<void(const std::string&)>;

  virtual ~ChangeMarks() = default;

  // What the storage folder's text names now; looks, writes nothing.
  virtual StorageFolderInUse FindStorageFolder(const std::string& text) = 0;
  // The same for a run about to copy into it.
  virtual StorageFolderInUse UseStorageFolder(const std::string& text) = 0;

  // True when the file changed since its last copy into that storage folder.
  virtual bool IsMarked(StorageFolderId folder, const std::string& path, const platform::FileStamp& now) = 0;
  // The copy of the file as it was read (copied) is in place. A mark may be written later,
  // in a batch; Flush writes what waits.
  virtual void ClearMark(StorageFolderId folder, const std::string& path, const platform::FileStamp& copied) = 0;
  virtual void Flush() = 0;
};

// The platform's marks: the clone index in the data folder on Linux, the archive
// attribute on Windows. logLine receives their failures, from any thread that uses them.
std::unique_ptr<ChangeMarks> OpenChangeMarks(const std::string& dataFolder, ChangeMarks::LogLine logLine);

}  // namespace replivo
