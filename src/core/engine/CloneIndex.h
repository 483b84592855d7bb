#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "engine/ChangeMarks.h"
#include "engine/StorageFolders.h"
#include "platform/FileSystem.h"

struct sqlite3;
struct sqlite3_stmt;

namespace replivo {

// The changed-since-copy mark of every source file, kept for each storage folder in an
// SQLite database in the data folder, so that the sources themselves are never modified
// and a storage folder new to the index gets every file. A file is marked when the index
// has no row for it in that folder or its row differs from the file as it is now; a copy
// clears the mark by recording the file as it was read. A damaged index is made anew
// (every file is then marked), and when the index cannot be used at all every file counts
// as marked: a mark too many costs a copy, a mark too few would lose a change. Safe to
// use from any thread.
class CloneIndex final : public ChangeMarks {
 public:
  // The name of the file in each storage folder that tells it from any other.
  static constexpr const char* kMarkerName = ".replivo-storage";

  // logLine receives the index's failures; it may be called from any thread that uses
  // the index.
  CloneIndex(std::string databasePath, LogLine logLine);
  ~CloneIndex() override;
  CloneIndex(const CloneIndex&) = delete;
  CloneIndex& operator=(const CloneIndex&) = delete;

  // What the storage folder's text names now; looks, writes nothing.
  StorageFolderInUse FindStorageFolder(const std::string& text) override;
  // The same for a run about to copy into it: a present folder is recorded as used now,
  // and gets its marker when it has none; the marker then tells whether its file system
  // ignores letter case.
  StorageFolderInUse UseStorageFolder(const std::string& text) override;

  bool IsMarked(StorageFolderId folder, const std::string& path, const platform::FileStamp& now) override;
  // Cleared marks are written in batches, within a second; Flush writes them at once.
  // Marks not yet written when the program is killed are simply set again: their files are
  // copied once more.
  void ClearMark(StorageFolderId folder, const std::string& path, const platform::FileStamp& copied) override;
  void Flush() override;

 private:
  // Returns SQLITE_OK or the failure's code; on failure the index is left half open.
  int Open();
  void Close();
  // Opens the index, rebuilding it when damaged; leaves it closed when it cannot be used.
  void OpenOrRebuild();
  // Starts an empty index in place of a damaged one.
  void Rebuild(const std::string& reason);
  // Leaves the index closed: every file then counts as marked.
  void GiveUp(int code);
  std::string FailureText(int code) const;
  // Logs a failure once until the index works again; rebuilds a damaged index.
  void HandleFailure(int code);
  void BeginBatch();
  void CommitBatch();
  int LoadStorageFolders();
  void ForgetLongUnusedFolders();
  void StoreStorageFolder(const StorageFolderRecord& record);

  std::string databasePath_;
  LogLine logLine_;
  std::mutex mutex_;  // the database
  sqlite3* database_ = nullptr;
  sqlite3_stmt* lookup_ = nullptr;
  sqlite3_stmt* record_ = nullptr;
  bool failing_ = false;
  bool unclaimedRecords_ = false;  // an older index's records wait for a storage folder
  int batchWrites_ = 0;  // 0: no transaction is open
  std::chrono::steady_clock::time_point batchStart_;

  // Kept apart from the database, so that a look at the storage folder never waits for
  // a batch of marks being written.
  std::mutex foldersMutex_;
  // One use of a storage folder at a time, from its look to its marker written: a second
  // run looking before the first run's marker is there would take the folder for another.
  std::mutex useMutex_;
  StorageFolders folders_;
};

}  // namespace replivo
