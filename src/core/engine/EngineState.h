#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/ActivitySink.h"
#include "engine/FileQueue.h"
#include "engine/ScanList.h"
#include "engine/SettleTimes.h"
#include "engine/StorageRoom.h"
#include "platform/FileSystem.h"

namespace replivo {

enum class EnqueueResult {
  Added,          // queued, or queued again while a run holds its entry (its copy may miss the change)
  AlreadyQueued,  // nothing changed, the size was not added
  Refused,        // the list-file format cannot hold the path; a log line says so
};

// A file to queue with its size (-1 for a file that was absent), and what is known of its
// writing.
struct FileToQueue {
  std::string path;
  std::int64_t size = -1;
  FileChange change = FileChange::None;
};

// What the clone run reads before each file, in one look.
// Which end of the queue a clone run works from.
enum class QueueEnd { First, Last };

struct QueueHead {
  std::size_t count = 0;
  std::string first;  // empty when count is 0
};

// Each copier (a clone run) shows the file it is copying under a number of its own.
using CopierId = std::uint64_t;

// The engine's figures at one moment, all read under one hold of the lock, so that the
// numbers shown together always agree.

struct EngineSnapshot {
  std::size_t queueCount = 0;
  std::int64_t queueSize = 0;
  std::int64_t cloneCount = 0;
  std::int64_t cloneSize = 0;
  std::int64_t runCopies = 0;  // files copied by the current (or last) clone run
  std::string currentFile;  // a file being copied now, "" when none is
  std::string currentScanFolder;
  std::uint64_t queueVersion = 0;
  // Seconds since 1970 on the program's clock: when the longest-waiting queued change
  // began to wait (nothing while the queue is empty), and the last moment the queue was
  // empty, so every change was copied.
  std::optional<std::int64_t> waitingSince;
  std::int64_t allSafeAt = 0;
};

// The program's one shared working state: the file queue, the scan list, the counters and
// the flags, with the lock that guards them. The controller, the clone run and the folder
// scan change it only through these calls; each holds the lock for a short read or change,
// never across a copy, a folder lookup or a wait.
class EngineState {
 public:
  using Clock = SettleTimes::Clock;
  // The time of day the waiting changes are placed by, in seconds since 1970: the time the
  // program saw a change, never a file's own times.
  using WallClock = std::function<std::int64_t()>;

  // An empty locale name selects the root collation of the queue's order. clock: the time
  // the files being written settle by; the steady clock when empty. wallClock: the system
  // clock when empty.
  explicit EngineState(const std::string& collationLocale = {}, std::function<Clock::time_point()> clock = {},
                       WallClock wallClock = {});

  // ---- Queue ----
  // Queues a file and adds its size to the queued bytes. A file being written is taken by
  // a run only once it has settled (see SettleTimes); one queued for another reason (a
  // scan found it) is taken at once, unless a write of it is still settling.
  EnqueueResult Enqueue(std::string_view path, std::int64_t size, ActivitySink& activity,
                        FileChange change = FileChange::None);
  // Queues many files under one hold of the lock; returns how many were added.
  std::size_t EnqueueAll(const std::vector<FileToQueue>& files, ActivitySink& activity);
  QueueHead Head() const;
  // Removes the entry the clone run took, if it is still queued; the queued bytes stay.
  void DropHead(std::string_view path);
  // For runs that copy side by side: takes the first entry (or the last) that no run has
  // taken and that is not still being written. A taken entry stays queued, and so in the
  // queue file, until the run drops it once its copy is in place, so that a kill before
  // then loses nothing. nullopt when every entry is taken or still being written.
  std::optional<std::string> TakeEntry(QueueEnd end);
  // The run did not copy the entry (a pause, the program's end): it is free again.
  void GiveBackEntry(std::string_view path);
  // The run is done with a taken entry: its copy is in place, or failed, or was not
  // needed. It leaves the queue, unless it was queued again while taken: then it stays,
  // free for the next copy.
  void DropTakenEntry(std::string_view path);
  // When a run would find an entry to take: now when one is there, the time the first
  // one settles while every entry no run holds is still being written, nothing when no
  // entry is free.
  std::optional<Clock::time_point> EntryReadyAt();
  // How many files' changes are held to tell when they settle: those reported within the
  // settle time, however long the queue.
  std::size_t ChangeTimesHeld() const;
  // Empties the queue and sets the queued bytes to 0.
  void ClearQueue();
  std::vector<std::string> QueuedPaths() const;
  std::size_t QueueCount() const;
  // Counts every change of the queue, so that the queue file can be saved once it settles.
  std::uint64_t QueueVersion() const;

  // The queue file: saving replaces the file as one step; loading replaces the queue only
  // when the whole file was read. Both throw platform::FileError with the user's message.
  // The entries loaded wait since waitingSince, when known, else since the load: the
  // queue file does not say when each began to wait.
  void SaveQueueFile(const std::string& path) const;
  void LoadQueueFile(const std::string& path, std::optional<std::int64_t> waitingSince = std::nullopt);
  // The queue file's text, handed to write in pieces of about pieceSize bytes. The lock
  // is held while a piece is gathered, never while it is written: an entry queued or
  // dropped meanwhile shows only where the walk has not yet been.
  static constexpr std::size_t kQueueFilePiece = std::size_t{1} << 20;
  void WriteQueueText(const platform::ContentWriter& write, std::size_t pieceSize = kQueueFilePiece) const;

  // ---- Counters ----
  void SetCounters(std::int64_t queueSize, std::int64_t cloneCount, std::int64_t cloneSize);
  // A copy of that many bytes is in place: counted and taken off the queued bytes, and its
  // taken entry dropped, in one step, so that the queue and the copies always add up.
  void CountPlacedCopy(std::string_view path, std::int64_t size);
  void ResetCounters();
  // A new clone run counts its copies from 0.
  void StartRunCount();
  // The queued bytes are only an account: an empty queue holds none.
  void ZeroQueueSizeIfEmpty();

  // A number of its own for each copier, for SetCurrentFile.
  CopierId NewCopierId();
  // The file the copier is copying now; "" between its copies.
  void SetCurrentFile(CopierId copier, std::string path);
  void SetCurrentScanFolder(std::string folder);
  EngineSnapshot Snapshot() const;

  // ---- Files a run leaves uncopied for a reason the user must hear of ----
  // True the first time in the run that the pair of paths is noted, from either end's
  // run. The run's first such line waits for TakeRunNotice.
  bool NoteCaseTwins(const std::string& path, const std::string& twin, const std::string& line);
  // The same for a file larger than the size limit.
  bool NoteTooLarge(const std::string& path, const std::string& line);
  // The line about the run's first file left so, once; "" when there is none new.
  std::string TakeRunNotice();

  // ---- Scan list ----
  // False when the folder is listed already.
  bool AddScanFolder(std::string_view folder);
  void AssignScanFolders(const std::vector<std::string>& folders);
  // The first listed folder, if any.
  std::optional<std::string> FirstScanFolder() const;
  void RemoveFirstScanFolder();
  void ClearScanList();
  bool ScanListEmpty() const;

  // ---- Flags: each read and written in one step, from any thread ----
  std::atomic<bool> Cloning{false};       // a clone run is going
  std::atomic<bool> Scanning{false};      // a scan is going
  std::atomic<bool> StopScan{false};      // the running scan was asked to stop
  std::atomic<bool> PauseQueue{false};    // the running clone run was asked to pause
  // A restore holds the clone runs: the running one stops after the file in hand, as for a
  // pause, but no pause of the user's is recorded, and the run goes on after the restore.
  std::atomic<bool> HoldQueue{false};
  std::atomic<bool> Closing{false};       // the program is closing: every loop ends
  // What the copies and the space guard found of the storage drive's room.
  StorageRoom Room;
  std::atomic<bool> PendingNotice{false}; // a scan ended with files queued, not yet started

 private:
  // A hash for looking paths up without making strings of them.
  struct PathHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view path) const { return std::hash<std::string_view>()(path); }
  };
  // An entry a run is copying.
  struct TakenEntry {
    bool queuedAgain = false;  // queued again meanwhile: the copy may not hold the change
  };

  void DropTaken(std::string_view path);
  // Notes a change of a queued file, under the path it is queued as.
  void NoteChange(std::string_view path, FileChange change, Clock::time_point now);
  // The files being written that settled by now are forgotten; the runs look through the
  // whole queue again, as those may lie before where they took the last.
  void ForgetSettled(Clock::time_point now);
  bool TakenOrBeingWritten(std::string_view path, Clock::time_point now) const;
  // A path queued while a run holds its entry. True when it is noted now.
  bool NoteQueuedAgain(std::string_view path, std::int64_t size, bool added);
  // The runs look for free entries from the start again, as one may lie before where they took the last.
  void ForgetWhereRunsTook();
  // After a change of the queue that may have emptied or begun it: the last moment all was
  // copied moves to now.
  void NoteSafety(bool wasEmpty);

  mutable std::mutex lock_;
  std::function<Clock::time_point()> clock_;
  WallClock wallClock_;
  std::int64_t allSafeAt_ = 0;
  FileQueue queue_;
  SettleTimes settleTimes_;
  // Keyed by the path as queued.
  std::unordered_map<std::string, TakenEntry, PathHash, std::equal_to<>> taken_;
  // The entry each end's run took last: the entries before it are taken, so the next is
  // looked for after it. "" when the whole queue is to be looked through.
  std::string lastTaken_[2];
  ScanList scanList_;
  std::int64_t cloneCount_ = 0;
  std::int64_t cloneSize_ = 0;
  std::int64_t queueSize_ = 0;
  std::int64_t runCopies_ = 0;
  std::uint64_t queueVersion_ = 0;
  CopierId nextCopierId_ = 1;
  // The file each copier is copying, in the order they began.
  std::vector<std::pair<CopierId, std::string>> currentFiles_;
  std::string currentScanFolder_;
  // The pairs of twins noted in this run, each as its two paths in order.
  std::set<std::pair<std::string, std::string>> notedTwins_;
  std::set<std::string> notedTooLarge_;
  std::string runNotice_;
};

}  // namespace replivo
