#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "platform/FileSystem.h"

struct sqlite3;
struct sqlite3_stmt;

namespace replivo {

// The changed-since-copy mark of every source file, kept in an SQLite database in the data
// folder so that the sources themselves are never modified. A file is marked when the index
// has no row for it or its row differs from the file as it is now; a copy clears the mark
// by recording the file as it was read. A damaged index is made anew (every file is then
// marked), and when the index cannot be used at all every file counts as marked: a mark
// too many costs a copy, a mark too few would lose a change. Safe to use from any thread.
class CloneIndex {
 public:
  using LogLine = std::function<void(const std::string&)>;

  // logLine receives the index's failures; it may be called from any thread that uses
  // the index.
  CloneIndex(std::string databasePath, LogLine logLine);
  ~CloneIndex();
  CloneIndex(const CloneIndex&) = delete;
  CloneIndex& operator=(const CloneIndex&) = delete;

  bool IsMarked(const std::string& path, const platform::FileStamp& now);
  // Cleared marks are written in batches, within a second; Flush writes them at once.
  // Marks not yet written when the program is killed are simply set again: their files are
  // copied once more.
  void ClearMark(const std::string& path, const platform::FileStamp& copied);
  void Flush();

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

  std::string databasePath_;
  LogLine logLine_;
  std::mutex mutex_;
  sqlite3* database_ = nullptr;
  sqlite3_stmt* lookup_ = nullptr;
  sqlite3_stmt* record_ = nullptr;
  bool failing_ = false;
  int batchWrites_ = 0;  // 0: no transaction is open
  std::chrono::steady_clock::time_point batchStart_;
};

}  // namespace replivo
