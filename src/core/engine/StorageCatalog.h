#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/CopyOwners.h"

namespace replivo {

// One state of a file that the storage folder holds: the copy at its mirror path, or an
// earlier version below the versions folder. A state is placed in time by when the storage
// folder held it as the file's newest, never by the content's own modification time.
struct StoredVersion {
  std::int64_t heldFromNs = 0;               // when the storage folder began to hold it as the newest
  std::optional<std::int64_t> heldUntilNs;   // when a newer state replaced it; none for the current copy
  std::int64_t modifiedNs = 0;               // the content's own modification time (the file's mtime)
  std::int64_t size = 0;
  std::string storedPath;       // the file inside the storage folder that holds it
  bool isCurrentCopy = false;   // the copy at the mirror path rather than an earlier version
  // Kept by an older program, which recorded no backup times: heldFromNs is the content's
  // own time, the best that is known.
  bool timeFromContent = false;
};

// What the storage folder holds of one source file.
struct StoredFile {
  std::string sourcePath;               // where the file was backed up from
  std::vector<StoredVersion> versions;  // newest first
  bool deletedAtSource = false;         // no file at sourcePath now
  // When the storage folder recorded the file, or a folder above it, deleted or moved
  // away; oldest first.
  std::vector<std::int64_t> deletionsNs{};
  // When the same bytes were copied again: after a deletion, the file was back; oldest first.
  std::vector<std::int64_t> copiedAgainNs{};
  // When the newest state stopped being the file's: a deletion recorded after it, or the
  // replacing of the newest state by a folder of the file's name.
  std::optional<std::int64_t> DeletedAtNs() const;
};

// What the storage folder holds for one source folder, one level deep.
struct StoredFolder {
  std::vector<std::string> folderNames;  // sorted by name
  std::vector<StoredFile> files;         // sorted by name
};

// How much a listing reads of each state. Full: every state's size and content time, for
// a reader that shows them. PlacesOnly: what places the states in time (their names, the
// history record, and the content's time of a state that only it can place), for a
// restore, which reads the rest from the state it opens: one look less at each file kept.
// The states are then found and placed as with Full, but their size and modifiedNs may
// hold 0.
enum class StateDetail { Full, PlacesOnly };

// Reads what the storage folder holds, from its files alone: no index and no data folder
// are needed, so a storage folder carried to another machine lists every version. Links
// planted inside the storage folder are never followed and names that would lead out of
// it are passed over, and so are files with a version's name that another user owns (see
// CopyOwners). Paths in and out are source paths, as the watched folders name them.
class StorageCatalog {
 public:
  explicit StorageCatalog(std::string storageFolder);

  const std::string& StorageFolder() const { return storageFolder_; }
  // Whose files there are the user's copies, as the catalog was made.
  const CopyOwners& Owners() const { return owners_; }
  bool StorageFolderThere() const;

  StoredFolder ListFolder(const std::string& sourceFolder) const;
  // Nothing when the storage folder holds nothing of the file.
  std::optional<StoredFile> FindFile(const std::string& sourcePath) const;
  // Every file below the folder, at any depth, in path order; visit returns false to stop.
  void ForEachFileBelow(const std::string& sourceFolder, const std::function<bool(const StoredFile&)>& visit,
                        StateDetail detail = StateDetail::Full) const;

 private:
  std::string storageFolder_;
  CopyOwners owners_;
};

// The state the storage folder held as the file's newest at the time: the newest held from
// that time or before. Null when the file did not exist yet then, or had been deleted or
// moved away, as far as the storage folder knows.
const StoredVersion* VersionAt(const StoredFile& file, std::int64_t atNs);

// The moments at which the file's state changed in the storage folder: each state's start
// and each recorded deletion, newest first.
std::vector<std::int64_t> ChangeMoments(const StoredFile& file);

}  // namespace replivo
