#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/FileSystem.h"

namespace replivo::platform {

// The archive attributes the program cleared itself, so that the change watcher can tell
// the report of such a clear from a change. Windows reports a change of attributes as it
// reports a write; without this, every clear after a copy would be reported, queued,
// copied and cleared again, without end.
//
// A clear is recorded with the file as it left it: its stamp (size, last-write time, file
// index) and its attributes. For a short while after, a report of that file whose file is
// still exactly so is the clear's own, and is dropped, once. Anything that changes the stamp
// or an attribute (a write, the user's read-only or hidden) is reported as ever; so is every
// report once the record is used up or has expired. The keys are the callers' (one spelling
// per file). Safe across threads: clears come from copying threads, reports from the
// watcher's.
class OwnArchiveClears {
 public:
  using Clock = std::chrono::steady_clock;

  // The bit the clear takes away (FILE_ATTRIBUTE_ARCHIVE).
  static constexpr std::uint32_t kArchiveBit = 0x20;

  struct FileState {
    FileStamp stamp;
    std::uint32_t attributes = 0;

    bool operator==(const FileState&) const = default;
  };

  explicit OwnArchiveClears(Clock::duration lifetime = std::chrono::seconds(5)) : lifetime_(lifetime) {}

  // Before the clear: the file as it is, with the attributes the clear is to leave. Until
  // Cleared, a file that matches this apart from the archive bit counts as left by the
  // clear, so that the clear's report is known even when it comes before Cleared.
  void Clearing(const std::string& key, const FileState& expected, Clock::time_point now);
  // After the clear: the file as read back through the clear's own handle, the archive bit
  // as the file system kept it (some, such as Wine's, keep it set whatever is asked). A
  // file that no longer matches what Clearing expected was changed meanwhile: the record
  // goes, and its report is not dropped.
  void Cleared(const std::string& key, const FileState& left, Clock::time_point now);
  // The clear failed, or the file could not be read back.
  void Abandon(const std::string& key);

  // True when a clear of the file is recorded and not yet expired: only then is the file
  // worth looking at.
  bool Expects(const std::string& key, Clock::time_point now);
  // A report of the file, and the file as it is now (nothing when it cannot be looked at):
  // true when it is the recorded clear's own report. Either way the record is used up, so
  // that a further report of the same file is reported.
  bool TakeOwnReport(const std::string& key, const std::optional<FileState>& seen, Clock::time_point now);

  // How many records are kept: expired ones go as new ones come.
  std::size_t RecordCount();

 private:
  struct Record {
    FileState state;
    bool readBack = false;  // false: the archive bit is not compared yet
    Clock::time_point at;
    std::uint64_t serial = 0;
  };

  // Drops the records that have expired by now. Called with the lock held.
  void Expire(Clock::time_point now);

  Clock::duration lifetime_;
  std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
  // Records in the order they were made, to expire them; an entry whose key has been
  // recorded again since, or used up, is skipped when it comes up.
  std::deque<std::pair<std::uint64_t, std::string>> order_;
  std::uint64_t nextSerial_ = 0;
};

}  // namespace replivo::platform
