#pragma once

#include <cstdint>
#include <string>

#include "engine/FileQueue.h"
#include "storage/ListFile.h"

namespace replivo {

// The file queue saved and read in the list-file format.

std::string FormatListText(const FileQueue& queue);

// Replace the queue's contents with the file's entries, under the queue's own rules.
// On failure the queue is untouched.
void LoadListFile(FileQueue& queue, const std::string& path);

// The file's entries keyed and sorted for queue.Assign, which is then quick enough to
// run under the engine's lock.
FileQueue::Batch ReadQueueBatch(const FileQueue& queue, const std::string& path, std::int64_t waitingSince = 0);

}  // namespace replivo
