#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace replivo::platform {

// What a platform's writer holds while its copies wait, and what its drives can do.
struct CopyBatchLimits {
  // Descriptors a batch may hold open until it is placed: a folder's on one platform, each
  // copy's own on another.
  std::size_t heldHandles = 4096;
  // One call flushes a whole file system, which for many files is one wait instead of one
  // for each.
  bool fileSystemFlushesWhole = true;
};

// How a batch's data (and its folders' entries) are made durable.
enum class BatchFlush { EachFile, WholeFileSystem };

// When the copies written beside their targets are put in place, and how they are flushed
// first. Each copy waits in the batch until then, holding memory and perhaps a descriptor;
// a batch is placed once it is full, or once its first copy has waited long enough to
// count as late. A few copies are flushed one by one; more at once where the drive can.
// The writers of every platform follow it; only the system calls are theirs.
class CopyBatch {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kMostCopies = 100000;
  // Their data waits in memory until it is flushed.
  static constexpr std::int64_t kMostBytes = std::int64_t{256} << 20;
  static constexpr std::size_t kFlushEachUpTo = 8;
  static constexpr Clock::duration kLongestWait = std::chrono::seconds(1);

  explicit CopyBatch(CopyBatchLimits limits) : limits_(limits) {}

  // A copy was written. holdsHandle: it keeps one more descriptor open until placed.
  void Written(std::int64_t bytes, bool holdsHandle, Clock::time_point now);
  // The batch was placed: it starts empty.
  void Placed();

  bool Full() const;
  // Full, or its first copy has waited its longest.
  bool Due(Clock::time_point now) const;
  BatchFlush Flush() const { return FlushFor(copies_, limits_.fileSystemFlushesWhole); }
  std::size_t Copies() const { return copies_; }
  std::int64_t Bytes() const { return bytes_; }

  // How that many files written together are flushed.
  static BatchFlush FlushFor(std::size_t files, bool fileSystemFlushesWhole);

 private:
  CopyBatchLimits limits_;
  std::size_t copies_ = 0;
  std::size_t handles_ = 0;
  std::int64_t bytes_ = 0;
  std::optional<Clock::time_point> firstWrittenAt_;
};

}  // namespace replivo::platform
