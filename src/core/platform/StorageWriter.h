#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace replivo::platform {

// Where a backup copy goes: the storage folder, the folders below it and the file name.
// Empty and "." folder names are passed over; ".." is never followed.
struct CopyTarget {
  std::string storageRoot;
  std::vector<std::string> folders;
  std::string fileName;
};

enum class CopyStatus {
  Copied,          // the target now holds the source's contents
  SourceMissing,   // no file at the source path (a folder does not count)
  NotRegularFile,  // a device, pipe or socket: nothing to copy
  FolderMissing,   // the target's folder cannot be opened (errorText says why): create it
  SourceChanged,   // written to or replaced while it was read; the target was left as it was
  Failed,          // errorText says why; the target was left as it was
};

struct CopyResult {
  CopyStatus status = CopyStatus::Failed;
  std::string errorText;  // the system's text, for Failed
  FileStamp source;       // the source as it was read, for Copied; the copy's size too
};

// Every copy is first written to a file of this name prefix in the target's folder and
// renamed over the target once complete, so a file with this prefix is never a backup copy.
inline constexpr std::string_view kPartialCopyPrefix = ".replivo-part-";

// The name of the temporary file for a target: it depends only on the target's name, so
// that a copy left behind by a crash is removed by the next copy of the same file.
std::string PartialCopyName(const std::string& fileName);

// Writes backup copies below a storage folder. Folders inside the storage folder are
// opened one name at a time and links are never followed, so nothing outside the storage
// folder is ever written, even through a link placed inside it. A copy keeps the source's
// modification time and permission bits and replaces the target all or nothing.
// One writer serves one thread.
class StorageWriter {
 public:
  StorageWriter();
  ~StorageWriter();
  StorageWriter(const StorageWriter&) = delete;
  StorageWriter& operator=(const StorageWriter&) = delete;

  // Copies the source over the target. The source is looked at first, so a missing source
  // is told before a missing folder.
  CopyResult Copy(const std::string& source, const CopyTarget& target);
  // Creates the target's missing folders; returns the system's text on failure, else "".
  std::string CreateFolders(const CopyTarget& target);

 private:
  struct OpenFolder;
  // The target's folder as a descriptor owned by the writer, or -1 with errno set.
  int Folder(const CopyTarget& target);

  std::unique_ptr<OpenFolder> lastFolder_;
  // The device whose file system refused a shared-extent clone, so it is not asked again.
  unsigned long long cloneRefusedDevice_ = ~0ull;
};

}  // namespace replivo::platform
