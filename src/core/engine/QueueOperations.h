#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/EngineState.h"
#include "engine/ActivitySink.h"

namespace replivo {

enum class EnqueueResult {
  Added,
  AlreadyQueued,  // nothing changed, the size was not added
  Refused,        // the list-file format cannot hold the path; a log line says so
};

// Queues a file with its size (from FileSizeOf, or from the directory entry in a scan;
// -1 for an absent file) and adds the size to QueueSize. Takes EngineLock.
EnqueueResult EnqueueFile(EngineState& state, std::string_view path, std::int64_t size,
                          ActivitySink& activity);

// Removes the entry the clone worker took, if it is still queued; QueueSize stays.
void DropQueueHead(EngineState& state, std::string_view path);

// Empties the queue and sets QueueSize to 0.
void ClearQueue(EngineState& state);

// What the clone worker reads before each file, in one look.
struct QueueHead {
  std::size_t count = 0;
  std::string first;  // empty when count is 0
};
QueueHead ReadQueueHead(const EngineState& state);

// The queue file at QueueFilePath. Saving replaces the file as one step; the lock is held
// only while the text is made, not while it is written. Loading replaces the queue only
// when the whole file was read. Both throw platform::FileError with the user's message.
void SaveQueueFile(EngineState& state);
void LoadQueueFile(EngineState& state);

}  // namespace replivo
