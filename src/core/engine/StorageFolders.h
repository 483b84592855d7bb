#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace replivo {

// Which storage folder the records of copies belong to. 0: none known, so every file
// counts as changed there.
using StorageFolderId = std::int64_t;

// A storage folder copies were made into. The marker is a random name written into the
// folder itself: it goes with the folder when its drive is plugged in elsewhere or gets
// another device number, which the path and the device do not.
struct StorageFolderRecord {
  StorageFolderId id = 0;
  std::string marker;
  std::string path;          // the text it was last used under
  std::uint64_t device = 0;  // the file system it was last used on
  std::uint64_t inode = 0;
  std::int64_t lastUsed = 0;  // seconds since the epoch

  bool operator==(const StorageFolderRecord&) const = default;
};

// What the storage folder's text names at this moment.
struct StorageFolderLook {
  bool isFolder = false;  // an existing folder at an absolute path
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string marker;  // empty: the folder holds no marker
  // The file system of the folder above: the same as the folder's own where no drive is
  // mounted on it. 0 where not known.
  std::uint64_t parentDevice = 0;
};

struct StorageFolderFinding {
  // False when nothing is there, or when what is there is not the folder last used under
  // this text but the bare place its drive was mounted on, with nothing mounted.
  bool present = false;
  StorageFolderId id = 0;
};

// Tells the storage folders apart by what they are, not by how their path is spelled,
// and knows when the folder a text named is gone although a folder of that name is there.
// Plain data: the clone index keeps the records and does the looking.
class StorageFolders {
 public:
  StorageFolders() = default;
  explicit StorageFolders(std::vector<StorageFolderRecord> records) : records_(std::move(records)) {}

  StorageFolderFinding Find(const std::string& text, const StorageFolderLook& look) const;

  // For a run that copies into a present folder: its record, made when the folder is new
  // to the index and brought up to date otherwise. makeMarker gives a new marker.
  const StorageFolderRecord& Use(const std::string& text, const StorageFolderLook& look, std::int64_t now,
                                 const std::function<std::string()>& makeMarker);

  // Forgets the folders not used since the oldest time kept, and the least recently used
  // beyond the number kept; returns the forgotten folders' ids.
  std::vector<StorageFolderId> Forget(std::int64_t usedSince, std::size_t keep);

  const std::vector<StorageFolderRecord>& Records() const { return records_; }

 private:
  const StorageFolderRecord* WithMarker(const std::string& marker) const;
  const StorageFolderRecord* LastUsedUnder(const std::string& text) const;

  std::vector<StorageFolderRecord> records_;
};

}  // namespace replivo
