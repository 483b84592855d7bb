#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ActivitySink.h"
#include "engine/FileQueue.h"
#include "monitor/ScanList.h"

namespace replivo {

enum class EnqueueResult {
  Added,
  AlreadyQueued,  // nothing changed, the size was not added
  Refused,        // the list-file format cannot hold the path; a log line says so
};

// A file to queue with its size (-1 for a file that was absent).
struct FileToQueue {
  std::string path;
  std::int64_t size = -1;
};

// What the clone run reads before each file, in one look.
// Which end of the queue a clone run works from.
enum class QueueEnd { First, Last };

struct QueueHead {
  std::size_t count = 0;
  std::string first;  // empty when count is 0
};

// The engine's figures at one moment, all read under one hold of the lock, so that the
// numbers shown together always agree.
struct EngineSnapshot {
  std::size_t queueCount = 0;
  std::int64_t queueSize = 0;
  std::int64_t cloneCount = 0;
  std::int64_t cloneSize = 0;
  std::int64_t runCopies = 0;  // files copied by the current (or last) clone run
  std::string currentFile;
  std::string currentScanFolder;
  std::uint64_t queueVersion = 0;
};

// The program's one shared working state: the file queue, the scan list, the counters and
// the flags, with the lock that guards them. The controller, the clone run and the folder
// scan change it only through these calls; each holds the lock for a short read or change,
// never across a copy, a folder lookup or a wait.
class EngineState {
 public:
  // An empty locale name selects the root collation of the queue's order.
  explicit EngineState(const std::string& collationLocale = {});

  // ---- Queue ----
  // Queues a file and adds its size to the queued bytes.
  EnqueueResult Enqueue(std::string_view path, std::int64_t size, ActivitySink& activity);
  // Queues many files under one hold of the lock; returns how many were added.
  std::size_t EnqueueAll(const std::vector<FileToQueue>& files, ActivitySink& activity);
  QueueHead Head() const;
  // Removes the entry the clone run took, if it is still queued; the queued bytes stay.
  void DropHead(std::string_view path);
  // For runs that copy side by side: takes the first entry (or the last) that no other
  // run has taken, and keeps it queued until it is dropped or given back. nullopt when
  // every entry is taken.
  std::optional<std::string> TakeEntry(QueueEnd end);
  void GiveBackEntry(std::string_view path);
  // Removes a taken entry from the queue, as DropHead does.
  void DropTakenEntry(std::string_view path);
  // Empties the queue and sets the queued bytes to 0.
  void ClearQueue();
  std::vector<std::string> QueuedPaths() const;
  std::size_t QueueCount() const;
  // Counts every change of the queue, so that the queue file can be saved once it settles.
  std::uint64_t QueueVersion() const;

  // The queue file: saving replaces the file as one step, the lock held while the text is
  // written (not while it is flushed); loading replaces the queue only when the whole file was read. Both throw
  // platform::FileError with the user's message.
  void SaveQueueFile(const std::string& path) const;
  void LoadQueueFile(const std::string& path);

  // ---- Counters ----
  void SetCounters(std::int64_t queueSize, std::int64_t cloneCount, std::int64_t cloneSize);
  // A good copy of that many bytes: counted, and taken off the queued bytes.
  void CountCopy(std::int64_t size);
  void ResetCounters();
  // A new clone run counts its copies from 0.
  void StartRunCount();
  // The queued bytes are only an account: an empty queue holds none.
  void ZeroQueueSizeIfEmpty();

  void SetCurrentFile(std::string path);
  void SetCurrentScanFolder(std::string folder);
  EngineSnapshot Snapshot() const;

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
  std::atomic<bool> Closing{false};       // the program is closing: every loop ends
  std::atomic<bool> PendingNotice{false}; // a scan ended with files queued, not yet started

 private:
  mutable std::mutex lock_;
  FileQueue queue_;
  std::vector<std::string> takenEntries_;  // one for each run copying side by side
  ScanList scanList_;
  std::int64_t cloneCount_ = 0;
  std::int64_t cloneSize_ = 0;
  std::int64_t queueSize_ = 0;
  std::int64_t runCopies_ = 0;
  std::uint64_t queueVersion_ = 0;
  std::string currentFile_;
  std::string currentScanFolder_;
};

}  // namespace replivo
