#include "engine/EngineState.h"

#include <algorithm>

#include "engine/ListFile.h"
#include "platform/FileSystem.h"

namespace replivo {
namespace {

// A path that holds a line end or a NUL would come back from the queue file as other paths.
bool FitsListFile(std::string_view path) { return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

std::string Printable(std::string_view path) {
  std::string text;
  for (char c : path) {
    if (c == '\r') text += "\\r";
    else if (c == '\n') text += "\\n";
    else if (c == '\0') text += "\\0";
    else text += c;
  }
  return text;
}

void LogRefused(std::string_view path, ActivitySink& activity) {
  activity.Log("Not queued, the name holds a line break: " + Printable(path));
}

}  // namespace

EngineState::EngineState(const std::string& collationLocale) : queue_(collationLocale) {}

EnqueueResult EngineState::Enqueue(std::string_view path, std::int64_t size, ActivitySink& activity) {
  if (!FitsListFile(path)) {
    LogRefused(path, activity);
    return EnqueueResult::Refused;
  }
  std::lock_guard lock(lock_);
  if (!queue_.Add(path)) return EnqueueResult::AlreadyQueued;
  queueSize_ += size;
  ++queueVersion_;
  return EnqueueResult::Added;
}

std::size_t EngineState::EnqueueAll(const std::vector<FileToQueue>& files, ActivitySink& activity) {
  std::size_t added = 0;
  {
    std::lock_guard lock(lock_);
    for (const FileToQueue& file : files) {
      if (!FitsListFile(file.path) || !queue_.Add(file.path)) continue;
      queueSize_ += file.size;
      ++added;
    }
    if (added > 0) ++queueVersion_;
  }
  // Logged outside the lock: the sink may take time.
  for (const FileToQueue& file : files) {
    if (!FitsListFile(file.path)) LogRefused(file.path, activity);
  }
  return added;
}

QueueHead EngineState::Head() const {
  std::lock_guard lock(lock_);
  QueueHead head;
  head.count = queue_.Count();
  if (head.count > 0) head.first = queue_.First();
  return head;
}

void EngineState::DropHead(std::string_view path) {
  std::lock_guard lock(lock_);
  if (queue_.Remove(path)) ++queueVersion_;
}

std::optional<std::string> EngineState::TakeEntry(QueueEnd end) {
  std::lock_guard lock(lock_);
  const std::optional<std::string_view> entry = queue_.FirstFrom(end == QueueEnd::Last, [this](std::string_view path) {
    return std::find(takenEntries_.begin(), takenEntries_.end(), path) != takenEntries_.end();
  });
  if (!entry) return std::nullopt;
  takenEntries_.emplace_back(*entry);
  return takenEntries_.back();
}

void EngineState::GiveBackEntry(std::string_view path) {
  std::lock_guard lock(lock_);
  const auto taken = std::find(takenEntries_.begin(), takenEntries_.end(), path);
  if (taken != takenEntries_.end()) takenEntries_.erase(taken);
}

void EngineState::DropTakenEntry(std::string_view path) {
  std::lock_guard lock(lock_);
  const auto taken = std::find(takenEntries_.begin(), takenEntries_.end(), path);
  if (taken != takenEntries_.end()) takenEntries_.erase(taken);
  if (queue_.Remove(path)) ++queueVersion_;
}

void EngineState::ClearQueue() {
  std::lock_guard lock(lock_);
  queue_.Clear();
  queueSize_ = 0;
  ++queueVersion_;
}

std::vector<std::string> EngineState::QueuedPaths() const {
  std::lock_guard lock(lock_);
  return queue_.Paths();
}

std::size_t EngineState::QueueCount() const {
  std::lock_guard lock(lock_);
  return queue_.Count();
}

std::uint64_t EngineState::QueueVersion() const {
  std::lock_guard lock(lock_);
  return queueVersion_;
}

void EngineState::SaveQueueFile(const std::string& path) const {
  // Written in pieces while the queue is held: a queue of a million paths made into one
  // text first would double the program's memory at every save. The flush to disk comes
  // after the lock is let go.
  constexpr std::size_t kPiece = 1 << 20;
  platform::ReplaceFileContentsFrom(path, [this](const platform::ContentWriter& write) {
    std::string piece;
    piece.reserve(kPiece + 4096);
    std::lock_guard lock(lock_);
    queue_.ForEach([&](std::string_view entry) {
      piece.append(entry);
      piece.append("\r\n");
      if (piece.size() >= kPiece) {
        write(piece);
        piece.clear();
      }
    });
    write(piece);
  });
}

void EngineState::LoadQueueFile(const std::string& path) {
  FileQueue::Batch batch = ReadQueueBatch(queue_, path);
  std::lock_guard lock(lock_);
  queue_.Assign(std::move(batch));
  ++queueVersion_;
}

void EngineState::SetCounters(std::int64_t queueSize, std::int64_t cloneCount, std::int64_t cloneSize) {
  std::lock_guard lock(lock_);
  queueSize_ = queueSize;
  cloneCount_ = cloneCount;
  cloneSize_ = cloneSize;
}

void EngineState::CountCopy(std::int64_t size) {
  std::lock_guard lock(lock_);
  cloneCount_ += 1;
  cloneSize_ += size;
  queueSize_ -= size;
  runCopies_ += 1;
}

void EngineState::ResetCounters() {
  std::lock_guard lock(lock_);
  cloneCount_ = 0;
  cloneSize_ = 0;
}

void EngineState::StartRunCount() {
  std::lock_guard lock(lock_);
  runCopies_ = 0;
}

void EngineState::ZeroQueueSizeIfEmpty() {
  std::lock_guard lock(lock_);
  if (queue_.Empty()) queueSize_ = 0;
}

void EngineState::SetCurrentFile(std::string path) {
  std::lock_guard lock(lock_);
  currentFile_ = std::move(path);
}

void EngineState::SetCurrentScanFolder(std::string folder) {
  std::lock_guard lock(lock_);
  currentScanFolder_ = std::move(folder);
}

EngineSnapshot EngineState::Snapshot() const {
  std::lock_guard lock(lock_);
  return {queue_.Count(), queueSize_, cloneCount_, cloneSize_, runCopies_, currentFile_, currentScanFolder_, queueVersion_};
}

bool EngineState::AddScanFolder(std::string_view folder) {
  std::lock_guard lock(lock_);
  return scanList_.Add(folder);
}

void EngineState::AssignScanFolders(const std::vector<std::string>& folders) {
  std::lock_guard lock(lock_);
  scanList_.Assign(folders);
}

std::optional<std::string> EngineState::FirstScanFolder() const {
  std::lock_guard lock(lock_);
  if (scanList_.Empty()) return std::nullopt;
  return scanList_.First();
}

void EngineState::RemoveFirstScanFolder() {
  std::lock_guard lock(lock_);
  if (!scanList_.Empty()) scanList_.RemoveFirst();
}

void EngineState::ClearScanList() {
  std::lock_guard lock(lock_);
  scanList_.Clear();
}

bool EngineState::ScanListEmpty() const {
  std::lock_guard lock(lock_);
  return scanList_.Empty();
}

}  // namespace replivo
