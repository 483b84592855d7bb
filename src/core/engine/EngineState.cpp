#include "engine/EngineState.h"

#include <algorithm>
#include <utility>

#include "engine/QueueFile.h"
#include "platform/FileSystem.h"
#include "platform/PathIdentity.h"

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

std::int64_t SystemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

EngineState::EngineState(const std::string& collationLocale, std::function<Clock::time_point()> clock,
                         WallClock wallClock)
    : clock_(clock ? std::move(clock) : &Clock::now),
      wallClock_(wallClock ? std::move(wallClock) : &SystemSeconds),
      allSafeAt_(wallClock_()),
      queue_(collationLocale) {}

void EngineState::NoteSafety(bool wasEmpty) {
  if (wasEmpty != queue_.Empty()) allSafeAt_ = wallClock_();
}

EnqueueResult EngineState::Enqueue(std::string_view path, std::int64_t size, ActivitySink& activity,
                                   FileChange change) {
  if (!FitsListFile(path)) {
    LogRefused(path, activity);
    return EnqueueResult::Refused;
  }
  std::lock_guard lock(lock_);
  const bool wasEmpty = queue_.Empty();
  const bool added = queue_.Add(path, wallClock_());
  NoteSafety(wasEmpty);
  if (change != FileChange::None) NoteChange(path, change, clock_());
  if (!added) {
    return NoteQueuedAgain(path, size, false) ? EnqueueResult::Added : EnqueueResult::AlreadyQueued;
  }
  queueSize_ += size;
  ++queueVersion_;
  NoteQueuedAgain(path, size, true);
  ForgetWhereRunsTook();
  return EnqueueResult::Added;
}

void EngineState::NoteChange(std::string_view path, FileChange change, Clock::time_point now) {
  // Where letter case does not tell paths apart, the runs take the entry under the
  // spelling it was first queued with.
  static const bool exact = platform::LetterCaseTellsPathsApart();
  const std::optional<std::string_view> queued = exact ? std::optional(path) : queue_.QueuedPathOf(path);
  // Forgotten here too, not only when a run looks: with real-time cloning off, reports
  // keep coming while no run does.
  ForgetSettled(now);
  settleTimes_.Changed(queued.value_or(path), change, now);
}

void EngineState::ForgetSettled(Clock::time_point now) {
  if (settleTimes_.Forget(now)) ForgetWhereRunsTook();
}

bool EngineState::TakenOrBeingWritten(std::string_view path, Clock::time_point now) const {
  return taken_.find(path) != taken_.end() || !settleTimes_.Settled(path, now);
}

bool EngineState::NoteQueuedAgain(std::string_view path, std::int64_t size, bool added) {
  if (taken_.empty()) return false;
  const std::optional<std::string_view> queued = queue_.QueuedPathOf(path);
  if (!queued) return false;
  const auto taken = taken_.find(*queued);
  if (taken == taken_.end() || taken->second.queuedAgain) return false;
  taken->second.queuedAgain = true;
  // The copy in hand takes its own size off the queued bytes when it is counted; the
  // entry that stays holds the new size.
  if (!added) queueSize_ += size;
  return true;
}

void EngineState::ForgetWhereRunsTook() {
  for (std::string& last : lastTaken_) last.clear();
}

std::size_t EngineState::EnqueueAll(const std::vector<FileToQueue>& files, ActivitySink& activity) {
  std::size_t added = 0;
  {
    std::lock_guard lock(lock_);
    const Clock::time_point now = clock_();
    const std::int64_t second = wallClock_();
    const bool wasEmpty = queue_.Empty();
    std::size_t addedToQueue = 0;
    for (const FileToQueue& file : files) {
      if (!FitsListFile(file.path)) continue;
      const bool isNew = queue_.Add(file.path, second);
      if (file.change != FileChange::None) NoteChange(file.path, file.change, now);
      if (isNew) {
        queueSize_ += file.size;
        ++addedToQueue;
      }
      if (NoteQueuedAgain(file.path, file.size, isNew) || isNew) ++added;
    }
    NoteSafety(wasEmpty);
    if (addedToQueue > 0) {
      ++queueVersion_;
      ForgetWhereRunsTook();
    }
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
  const bool wasEmpty = queue_.Empty();
  if (queue_.Remove(path)) ++queueVersion_;
  NoteSafety(wasEmpty);
}

std::optional<std::string> EngineState::TakeEntry(QueueEnd end) {
  std::lock_guard lock(lock_);
  const Clock::time_point now = clock_();
  ForgetSettled(now);
  const bool fromEnd = end == QueueEnd::Last;
  const auto passOver = [this, now](std::string_view path) { return TakenOrBeingWritten(path, now); };
  // A run's taken entries wait at its end of the queue until their batch is placed: going
  // on after the last one spares looking through them all for every entry.
  std::string& last = lastTaken_[fromEnd ? 1 : 0];
  std::optional<std::string_view> entry;
  if (!last.empty()) entry = queue_.FirstFrom(fromEnd, last, passOver);
  if (!entry) entry = queue_.FirstFrom(fromEnd, passOver);
  if (!entry) return std::nullopt;
  std::string path(*entry);
  taken_.emplace(path, TakenEntry{});
  last = path;
  return path;
}

std::size_t EngineState::ChangeTimesHeld() const {
  std::lock_guard lock(lock_);
  return settleTimes_.Count();
}

std::optional<EngineState::Clock::time_point> EngineState::EntryReadyAt() {
  std::lock_guard lock(lock_);
  const Clock::time_point now = clock_();
  ForgetSettled(now);
  if (queue_.FirstFrom(false, [this, now](std::string_view path) { return TakenOrBeingWritten(path, now); })) {
    return now;
  }
  // A file being written may have left the queue meanwhile (the queue was cleared).
  return settleTimes_.FirstSettles(
      [this](std::string_view path) { return taken_.find(path) != taken_.end() || !queue_.Contains(path); });
}

void EngineState::GiveBackEntry(std::string_view path) {
  std::lock_guard lock(lock_);
  const auto taken = taken_.find(path);
  if (taken == taken_.end()) return;
  taken_.erase(taken);
  ForgetWhereRunsTook();
}

void EngineState::DropTakenEntry(std::string_view path) {
  std::lock_guard lock(lock_);
  DropTaken(path);
}

void EngineState::DropTaken(std::string_view path) {
  // An entry no run holds (given back when the program began to close) stays queued.
  const auto taken = taken_.find(path);
  if (taken == taken_.end()) return;
  const bool queuedAgain = taken->second.queuedAgain;
  taken_.erase(taken);
  if (queuedAgain) {
    ForgetWhereRunsTook();
    return;
  }
  const bool wasEmpty = queue_.Empty();
  if (queue_.Remove(path)) ++queueVersion_;
  NoteSafety(wasEmpty);
}

void EngineState::ClearQueue() {
  std::lock_guard lock(lock_);
  const bool wasEmpty = queue_.Empty();
  queue_.Clear();
  NoteSafety(wasEmpty);
  queueSize_ = 0;
  ++queueVersion_;
  // The runs still hold their entries; a path queued anew must outlast their copies.
  ForgetWhereRunsTook();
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
  platform::ReplaceFileContentsFrom(path, [this](const platform::ContentWriter& write) { WriteQueueText(write); });
}

void EngineState::WriteQueueText(const platform::ContentWriter& write, std::size_t pieceSize) const {
  // Each piece is taken under the lock and written after it is let go, so that the figures
  // and the intake never wait for the disk, and a save holds one piece, never a copy of
  // the whole queue. A change between pieces shows where the walk has not yet been; the
  // version it counts makes a later save catch the rest.
  std::string piece;
  piece.reserve(pieceSize + 4096);
  FileQueue::Resume resume;
  bool ended = false;
  while (!ended) {
    piece.clear();
    {
      std::lock_guard lock(lock_);
      ended = queue_.ForEachFrom(resume, [&](std::string_view entry) {
        piece.append(entry);
        piece.append("\r\n");
        return piece.size() < pieceSize;
      });
    }
    write(piece);
  }
}

void EngineState::LoadQueueFile(const std::string& path, std::optional<std::int64_t> waitingSince) {
  FileQueue::Batch batch = ReadQueueBatch(queue_, path, waitingSince.value_or(wallClock_()));
  std::lock_guard lock(lock_);
  const bool wasEmpty = queue_.Empty();
  queue_.Assign(std::move(batch));
  NoteSafety(wasEmpty);
  ++queueVersion_;
}

void EngineState::SetCounters(std::int64_t queueSize, std::int64_t cloneCount, std::int64_t cloneSize) {
  std::lock_guard lock(lock_);
  queueSize_ = queueSize;
  cloneCount_ = cloneCount;
  cloneSize_ = cloneSize;
}

void EngineState::CountPlacedCopy(std::string_view path, std::int64_t size) {
  std::lock_guard lock(lock_);
  cloneCount_ += 1;
  cloneSize_ += size;
  queueSize_ -= size;
  runCopies_ += 1;
  DropTaken(path);
}

void EngineState::ResetCounters() {
  std::lock_guard lock(lock_);
  cloneCount_ = 0;
  cloneSize_ = 0;
}

void EngineState::StartRunCount() {
  std::lock_guard lock(lock_);
  runCopies_ = 0;
  notedTwins_.clear();
  notedTooLarge_.clear();
  runNotice_.clear();
}

bool EngineState::NoteCaseTwins(const std::string& path, const std::string& twin, const std::string& line) {
  std::lock_guard lock(lock_);
  const bool first = notedTwins_.empty() && notedTooLarge_.empty();
  if (!notedTwins_.insert(std::minmax(path, twin)).second) return false;
  if (first) runNotice_ = line;
  return true;
}

bool EngineState::NoteTooLarge(const std::string& path, const std::string& line) {
  std::lock_guard lock(lock_);
  const bool first = notedTwins_.empty() && notedTooLarge_.empty();
  if (!notedTooLarge_.insert(path).second) return false;
  if (first) runNotice_ = line;
  return true;
}

std::string EngineState::TakeRunNotice() {
  std::lock_guard lock(lock_);
  return std::exchange(runNotice_, {});
}

void EngineState::ZeroQueueSizeIfEmpty() {
  std::lock_guard lock(lock_);
  if (queue_.Empty()) queueSize_ = 0;
}

CopierId EngineState::NewCopierId() {
  std::lock_guard lock(lock_);
  return nextCopierId_++;
}

void EngineState::SetCurrentFile(CopierId copier, std::string path) {
  std::lock_guard lock(lock_);
  const auto own = std::find_if(currentFiles_.begin(), currentFiles_.end(),
                                [copier](const auto& entry) { return entry.first == copier; });
  if (own != currentFiles_.end()) currentFiles_.erase(own);
  if (!path.empty()) currentFiles_.emplace_back(copier, std::move(path));
}

void EngineState::SetCurrentScanFolder(std::string folder) {
  std::lock_guard lock(lock_);
  currentScanFolder_ = std::move(folder);
}

EngineSnapshot EngineState::Snapshot() const {
  std::lock_guard lock(lock_);
  // The copy begun first: a long one stays in view while the other run's short ones come and go.
  const std::string currentFile = currentFiles_.empty() ? std::string() : currentFiles_.front().second;
  return {queue_.Count(),        queueSize_,   cloneCount_, cloneSize_, runCopies_,
          currentFile,           currentScanFolder_,        queueVersion_,
          queue_.OldestWaitingSince(), allSafeAt_};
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
