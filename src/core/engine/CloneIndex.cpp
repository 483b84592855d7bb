#include "engine/CloneIndex.h"

#include <sqlite3.h>

#include <cstdio>

namespace replivo {
namespace {

// One process uses the index: holding its lock for the whole run spares a lock and an
// unlock of the file for every copy.
constexpr int kBatchWrites = 500;
constexpr auto kBatchTime = std::chrono::seconds(1);

constexpr const char* kSchema =
    "PRAGMA locking_mode=EXCLUSIVE;"
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS copied("
    "  path BLOB PRIMARY KEY,"
    "  size INTEGER NOT NULL,"
    "  modified_ns INTEGER NOT NULL,"
    "  inode INTEGER NOT NULL"
    ") WITHOUT ROWID;";

bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// Binds the path, steps the statement once and hands the row to readRow; then resets the
// statement, so that it is ready for the next use whatever the outcome.
template <class ReadRow>
int StepWithPath(sqlite3_stmt* statement, const std::string& path, ReadRow&& readRow) {
  sqlite3_bind_blob64(statement, 1, path.data(), path.size(), SQLITE_STATIC);
  const int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) readRow(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return code;
}

}  // namespace

CloneIndex::CloneIndex(std::string databasePath, LogLine logLine)
    : databasePath_(std::move(databasePath)), logLine_(std::move(logLine)) {
  std::lock_guard lock(mutex_);
  OpenOrRebuild();
}

CloneIndex::~CloneIndex() {
  Flush();
  Close();
}

int CloneIndex::Open() {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int code = sqlite3_open_v2(databasePath_.c_str(), &database_, flags, nullptr);
  if (code == SQLITE_OK) code = sqlite3_busy_timeout(database_, 2000);
  if (code == SQLITE_OK) code = sqlite3_exec(database_, kSchema, nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v3(database_, "SELECT size, modified_ns, inode FROM copied WHERE path = ?1",
                              -1, SQLITE_PREPARE_PERSISTENT, &lookup_, nullptr);
  }
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v3(database_,
                              "INSERT OR REPLACE INTO copied(path, size, modified_ns, inode) "
                              "VALUES(?1, ?2, ?3, ?4)",
                              -1, SQLITE_PREPARE_PERSISTENT, &record_, nullptr);
  }
  return code;
}

void CloneIndex::Close() {
  batchWrites_ = 0;  // closing rolls an open batch back
  sqlite3_finalize(lookup_);
  sqlite3_finalize(record_);
  sqlite3_close(database_);
  lookup_ = record_ = nullptr;
  database_ = nullptr;
}

std::string CloneIndex::FailureText(int code) const {
  return database_ != nullptr ? sqlite3_errmsg(database_) : sqlite3_errstr(code);
}

void CloneIndex::OpenOrRebuild() {
  const int code = Open();
  if (code == SQLITE_OK) return;
  if (IsDamage(code)) {
    Rebuild(FailureText(code));
  } else {
    GiveUp(code);
  }
}

void CloneIndex::Rebuild(const std::string& reason) {
  logLine_("The clone index \"" + databasePath_ + "\" is damaged (" + reason +
           "); it is made anew and every file counts as changed.");
  Close();
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((databasePath_ + suffix).c_str());
  const int code = Open();
  if (code != SQLITE_OK) GiveUp(code);
}

void CloneIndex::GiveUp(int code) {
  logLine_("Cannot use the clone index \"" + databasePath_ + "\". " + FailureText(code) +
           ". Every file counts as changed.");
  failing_ = true;
  Close();
}

void CloneIndex::HandleFailure(int code) {
  if (IsDamage(code)) {
    Rebuild(FailureText(code));
    return;
  }
  if (!failing_) logLine_("Cannot use the clone index \"" + databasePath_ + "\". " + FailureText(code));
  failing_ = true;
}

bool CloneIndex::IsMarked(const std::string& path, const platform::FileStamp& now) {
  std::lock_guard lock(mutex_);
  if (lookup_ == nullptr) return true;
  platform::FileStamp recorded;
  const int code = StepWithPath(lookup_, path, [&](sqlite3_stmt* row) {
    recorded = platform::FileStamp{sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1),
                                   static_cast<std::uint64_t>(sqlite3_column_int64(row, 2))};
  });
  if (code == SQLITE_DONE) return true;
  if (code != SQLITE_ROW) {
    HandleFailure(code);
    return true;
  }
  failing_ = false;
  return recorded != now;
}

void CloneIndex::ClearMark(const std::string& path, const platform::FileStamp& copied) {
  std::lock_guard lock(mutex_);
  if (record_ == nullptr) return;
  BeginBatch();
  if (record_ == nullptr) return;
  sqlite3_bind_int64(record_, 2, copied.size);
  sqlite3_bind_int64(record_, 3, copied.modifiedNs);
  sqlite3_bind_int64(record_, 4, static_cast<sqlite3_int64>(copied.inode));
  const int code = StepWithPath(record_, path, [](sqlite3_stmt*) {});
  if (code != SQLITE_DONE) {
    HandleFailure(code);
    return;
  }
  failing_ = false;
  ++batchWrites_;
  if (batchWrites_ >= kBatchWrites || std::chrono::steady_clock::now() - batchStart_ >= kBatchTime) {
    CommitBatch();
  }
}

void CloneIndex::Flush() {
  std::lock_guard lock(mutex_);
  CommitBatch();
}

void CloneIndex::BeginBatch() {
  if (batchWrites_ > 0 || sqlite3_get_autocommit(database_) == 0) return;
  const int code = sqlite3_exec(database_, "BEGIN", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    HandleFailure(code);
    return;
  }
  batchStart_ = std::chrono::steady_clock::now();
}

void CloneIndex::CommitBatch() {
  if (database_ == nullptr || sqlite3_get_autocommit(database_) != 0) return;
  batchWrites_ = 0;
  const int code = sqlite3_exec(database_, "COMMIT", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) HandleFailure(code);
}

}  // namespace replivo
