#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/StorageWriter.h"
#include "platform/common/CopyBatch.h"

namespace replivo::platform {

// One platform's part of a StorageWriter: the system calls that write a copy beside its
// target, flush a batch of them and rename them into place. When a batch is placed and
// how it is flushed is decided by the writer's CopyBatch, the same on every platform.
class StorageWriterBackend {
 public:
  virtual ~StorageWriterBackend() = default;

  // What a batch of this platform's copies holds while it waits.
  virtual CopyBatchLimits Limits() const = 0;
  // As StorageWriter::Copy. holdsHandle is set when a written copy keeps one more
  // descriptor open until it is placed.
  virtual CopyResult Copy(const std::string& source, const CopyTarget& target, bool& holdsHandle) = 0;
  virtual WriteOutcome CreateFolders(const CopyTarget& target) = 0;
  // As StorageWriter::PlaceWrittenCopies, flushing the batch's data and folder entries
  // as told.
  virtual std::vector<WriteOutcome> PlaceWrittenCopies(BatchFlush flush) = 0;
};

// This platform's backend.
std::unique_ptr<StorageWriterBackend> NewStorageWriterBackend(std::string notePath);

}  // namespace replivo::platform
