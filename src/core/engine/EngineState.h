#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/FileQueue.h"
#include "monitor/ScanList.h"

namespace replivo {

// The program's one shared working state. The window's handlers, the clone worker and the
// folder scanner read and change these fields directly:
// - the flags are atomic and need no lock;
// - EngineLock guards FileQueue, ScanList, the three counters and CurrentFile, and is held
//   only for short reads and changes: never across a copy, a folder lookup, a step handed
//   to the UI thread or a wait;
// - CurrentScanFolder, QueueFilePath and FolderListPath belong to the UI thread.
struct EngineState {
  // Created by the window's start-up, released at shutdown once both workers have ended.
  std::unique_ptr<replivo::FileQueue> FileQueue;
  std::unique_ptr<replivo::ScanList> ScanList;

  std::int64_t CloneCount = 0;  // files copied since the counters were reset
  std::int64_t CloneSize = 0;   // bytes of those copies
  // A running account of the queued bytes: up by each queued file's size (-1 for a file
  // that was absent), down by each copy's size; 0 when the queue is cleared or found empty.
  std::int64_t QueueSize = 0;

  std::atomic<bool> Cloning{false};
  std::atomic<bool> Scanning{false};
  std::atomic<bool> StopScan{false};
  std::atomic<bool> PauseQueue{false};
  std::atomic<bool> Closing{false};
  std::atomic<bool> PendingNotice{false};

  // Counts every change of FileQueue, so that the queue file can be saved once the queue
  // has settled.
  std::uint64_t QueueChanges = 0;

  std::string CurrentFile;        // the source being copied now; empty between copies
  std::string CurrentScanFolder;  // the folder the scanner entered last
  std::string QueueFilePath;
  std::string FolderListPath;

  mutable std::mutex EngineLock;
};

}  // namespace replivo
