#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace replivo {

// One state of a file that the storage folder holds: the copy at its mirror path, or an
// earlier version below the versions folder.
struct StoredVersion {
  std::int64_t modifiedNs = 0;  // when this content was made: the copy's modification time
  std::int64_t size = 0;
  std::string storedPath;       // the file inside the storage folder that holds it
  bool isCurrentCopy = false;   // the copy at the mirror path rather than an earlier version
};

// What the storage folder holds of one source file.
struct StoredFile {
  std::string sourcePath;               // where the file was backed up from
  std::vector<StoredVersion> versions;  // newest first
  bool deletedAtSource = false;         // no file at sourcePath now
};

// What the storage folder holds for one source folder, one level deep.
struct StoredFolder {
  std::vector<std::string> folderNames;  // sorted by name
  std::vector<StoredFile> files;         // sorted by name
};

// Reads what the storage folder holds, from its files alone: no index and no data folder
// are needed, so a storage folder carried to another machine lists every version. Links
// planted inside the storage folder are never followed and names that would lead out of
// it are passed over. Paths in and out are source paths, as the watched folders name them.
class StorageCatalog {
 public:
  explicit StorageCatalog(std::string storageFolder);

  const std::string& StorageFolder() const { return storageFolder_; }
  bool StorageFolderThere() const;

  StoredFolder ListFolder(const std::string& sourceFolder) const;
  // Nothing when the storage folder holds nothing of the file.
  std::optional<StoredFile> FindFile(const std::string& sourcePath) const;
  // Every file below the folder, at any depth, in path order; visit returns false to stop.
  void ForEachFileBelow(const std::string& sourceFolder, const std::function<bool(const StoredFile&)>& visit) const;

 private:
  std::string storageFolder_;
};

// The version that was current at the time: the newest made at or before it. Null when the
// file did not exist yet then, as far as the storage folder knows.
const StoredVersion* VersionAt(const StoredFile& file, std::int64_t atNs);

}  // namespace replivo
