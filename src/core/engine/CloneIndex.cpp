#include "engine/CloneIndex.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <random>

#include "platform/DataFolder.h"

namespace replivo {
namespace {

// One process uses the index: holding its lock for the whole run spares a lock and an
// unlock of the file for every copy.
constexpr int kBatchWrites = 500;
constexpr auto kBatchTime = std::chrono::seconds(1);

// A storage folder unused for half a year is likely gone for good; its records only
// take room. Should it come back, its files count as changed.
constexpr std::int64_t kForgetAfterSeconds = 183 * 24 * 3600;
constexpr std::size_t kStorageFoldersKept = 16;

// Marks are committed only after the copies they stand for are on disk, so a commit that
// a power cut takes back costs copies, never a change: NORMAL is safe here.
// "copied" is the table of an index made before marks were kept for each storage folder:
// the first storage folder new to the index takes its records over.
constexpr const char* kSchema =
    "PRAGMA locking_mode=EXCLUSIVE;"
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS storage_folders("
    "  id INTEGER PRIMARY KEY,"
    "  marker TEXT NOT NULL,"
    "  path BLOB NOT NULL,"
    "  device INTEGER NOT NULL,"
    "  inode INTEGER NOT NULL,"
    "  last_used INTEGER NOT NULL"
    ");"
    "CREATE TABLE IF NOT EXISTS copies("
    "  folder INTEGER NOT NULL,"
    "  path BLOB NOT NULL,"
    "  size INTEGER NOT NULL,"
    "  modified_ns INTEGER NOT NULL,"
    "  inode INTEGER NOT NULL,"
    "  PRIMARY KEY(folder, path)"
    ") WITHOUT ROWID;";

bool HasTable(sqlite3* database, const char* name) {
  sqlite3_stmt* probe = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(database, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &probe,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(probe, 1, name, -1, SQLITE_STATIC);
    found = sqlite3_step(probe) == SQLITE_ROW;
  }
  sqlite3_finalize(probe);
  return found;
}

std::int64_t SecondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string NewMarker() {
  std::random_device random;
  std::string marker;
  for (int part = 0; part < 4; ++part) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
    marker += hex;
  }
  return marker;
}

// The folder and its marker, seen through one handle: never the marker of one folder with
// the identity of another that took its place meanwhile.
StorageFolderLook LookAt(const std::string& text) {
  StorageFolderLook look;
  if (!platform::IsAbsolutePath(text)) return look;
  const std::optional<platform::FolderWithNote> folder = platform::LookAtFolder(text, CloneIndex::kMarkerName);
  if (!folder) return look;
  return {true, folder->device, folder->inode, folder->note, folder->parentDevice};
}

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
  // The index lists the user's files; its journal files take their bits from it.
  platform::CreatePrivateFileIfMissing(databasePath_);
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int code = sqlite3_open_v2(databasePath_.c_str(), &database_, flags, nullptr);
  if (code == SQLITE_OK) code = sqlite3_busy_timeout(database_, 2000);
  if (code == SQLITE_OK) code = sqlite3_exec(database_, kSchema, nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v3(database_,
                              "SELECT size, modified_ns, inode FROM copies WHERE folder = ?2 AND path = ?1", -1,
                              SQLITE_PREPARE_PERSISTENT, &lookup_, nullptr);
  }
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v3(database_,
                              "INSERT OR REPLACE INTO copies(folder, path, size, modified_ns, inode) "
                              "VALUES(?5, ?1, ?2, ?3, ?4)",
                              -1, SQLITE_PREPARE_PERSISTENT, &record_, nullptr);
  }
  if (code == SQLITE_OK) code = LoadStorageFolders();
  if (code == SQLITE_OK) unclaimedRecords_ = HasTable(database_, "copied");
  if (code == SQLITE_OK) ForgetLongUnusedFolders();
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

int CloneIndex::LoadStorageFolders() {
  sqlite3_stmt* select = nullptr;
  int code = sqlite3_prepare_v2(database_, "SELECT id, marker, path, device, inode, last_used FROM storage_folders",
                                -1, &select, nullptr);
  std::vector<StorageFolderRecord> records;
  while (code == SQLITE_OK || code == SQLITE_ROW) {
    code = sqlite3_step(select);
    if (code != SQLITE_ROW) break;
    const auto* marker = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
    const auto* path = static_cast<const char*>(sqlite3_column_blob(select, 2));
    records.push_back({sqlite3_column_int64(select, 0), marker != nullptr ? marker : "",
                       std::string(path != nullptr ? path : "", static_cast<std::size_t>(sqlite3_column_bytes(select, 2))),
                       static_cast<std::uint64_t>(sqlite3_column_int64(select, 3)),
                       static_cast<std::uint64_t>(sqlite3_column_int64(select, 4)), sqlite3_column_int64(select, 5)});
  }
  sqlite3_finalize(select);
  if (code != SQLITE_DONE) return code;
  std::lock_guard lock(foldersMutex_);
  folders_ = StorageFolders(std::move(records));
  return SQLITE_OK;
}

void CloneIndex::ForgetLongUnusedFolders() {
  std::vector<StorageFolderId> forgotten;
  {
    std::lock_guard lock(foldersMutex_);
    forgotten = folders_.Forget(SecondsNow() - kForgetAfterSeconds, kStorageFoldersKept);
  }
  for (const StorageFolderId id : forgotten) {
    const std::string sql = "DELETE FROM copies WHERE folder = " + std::to_string(id) +
                            "; DELETE FROM storage_folders WHERE id = " + std::to_string(id) + ";";
    const int code = sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) HandleFailure(code);
  }
}

void CloneIndex::StoreStorageFolder(const StorageFolderRecord& record) {
  if (database_ == nullptr) return;
  CommitBatch();
  sqlite3_stmt* store = nullptr;
  int code = sqlite3_prepare_v2(database_,
                                "INSERT OR REPLACE INTO storage_folders(id, marker, path, device, inode, last_used) "
                                "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                                -1, &store, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_bind_int64(store, 1, record.id);
    sqlite3_bind_text(store, 2, record.marker.data(), static_cast<int>(record.marker.size()), SQLITE_STATIC);
    sqlite3_bind_blob64(store, 3, record.path.data(), record.path.size(), SQLITE_STATIC);
    sqlite3_bind_int64(store, 4, static_cast<sqlite3_int64>(record.device));
    sqlite3_bind_int64(store, 5, static_cast<sqlite3_int64>(record.inode));
    sqlite3_bind_int64(store, 6, record.lastUsed);
    code = sqlite3_step(store);
  }
  sqlite3_finalize(store);
  if (code != SQLITE_DONE) {
    HandleFailure(code);
    return;
  }
  if (!unclaimedRecords_) return;
  // An index from before storage folders were told apart: its records are this folder's,
  // the one in use when it was written.
  unclaimedRecords_ = false;
  const std::string claim = "INSERT OR IGNORE INTO copies(folder, path, size, modified_ns, inode) SELECT " +
                            std::to_string(record.id) +
                            ", path, size, modified_ns, inode FROM copied; DROP TABLE copied;";
  code = sqlite3_exec(database_, claim.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) HandleFailure(code);
}

StorageFolderInUse CloneIndex::FindStorageFolder(const std::string& text) {
  const StorageFolderLook look = LookAt(text);
  std::lock_guard lock(foldersMutex_);
  const StorageFolderFinding finding = folders_.Find(text, look);
  return {finding.present, finding.id, look.device};
}

StorageFolderInUse CloneIndex::UseStorageFolder(const std::string& text) {
  std::lock_guard use(useMutex_);
  const StorageFolderLook look = LookAt(text);
  StorageFolderRecord record;
  {
    std::lock_guard lock(foldersMutex_);
    const StorageFolderFinding finding = folders_.Find(text, look);
    if (!finding.present) return {false, finding.id, look.device};
    record = folders_.Use(text, look, SecondsNow(), NewMarker);
  }
  if (record.marker != look.marker) {
    const std::string error =
        platform::WriteNoteIntoFolder(text, look.device, look.inode, kMarkerName, record.marker + "\n");
    // Without its marker the folder is still known by its place; only a drive plugged in
    // under another device number is not.
    if (!error.empty()) logLine_("Cannot create file \"" + platform::JoinPath(text, kMarkerName) + "\". " + error);
  }
  // Looked at each time the folder is taken into use: another drive may stand there now.
  const bool ignoresLetterCase = platform::FolderIgnoresLetterCase(text, kMarkerName);
  std::lock_guard lock(mutex_);
  StoreStorageFolder(record);
  return {true, record.id, look.device, ignoresLetterCase};
}

bool CloneIndex::IsMarked(StorageFolderId folder, const std::string& path, const platform::FileStamp& now) {
  if (folder == 0) return true;
  std::lock_guard lock(mutex_);
  if (lookup_ == nullptr) return true;
  sqlite3_bind_int64(lookup_, 2, folder);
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

void CloneIndex::ClearMark(StorageFolderId folder, const std::string& path, const platform::FileStamp& copied) {
  if (folder == 0) return;
  std::lock_guard lock(mutex_);
  if (record_ == nullptr) return;
  BeginBatch();
  if (record_ == nullptr) return;
  sqlite3_bind_int64(record_, 5, folder);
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

std::unique_ptr<ChangeMarks> OpenChangeMarks(const std::string& dataFolder, ChangeMarks::LogLine logLine) {
  return std::make_unique<CloneIndex>(platform::JoinPath(dataFolder, "clone-index.db"), std::move(logLine));
}

}  // namespace replivo
