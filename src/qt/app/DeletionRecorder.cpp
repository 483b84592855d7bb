/*
 * Passes deletions from the threads that report them to the storage folder's history. Hand appends
 * a batch to waiting_ under the mutex and queues one pass; RecordWaiting swaps the list out and
 * writes it without holding the lock. A pass that finds no usable storage folder puts its batches
 * back and starts the timer, which runs the next pass.
 */
#include "app/DeletionRecorder.h"

#include <utility>

#include "app/ThreadHandOver.h"
#include "engine/DeletionRecord.h"
#include "platform/FileSystem.h"

namespace replivo {
namespace {

constexpr const char* kTooManyWaiting =
    "Too many deletions wait for the storage folder: the next scan of the watched folders records the rest.";

// The bound counts paths, not batches, as one batch may hold many.
std::size_t PathsIn(const auto& batches) {
  std::size_t count = 0;
  for (const auto& batch : batches) count += batch.paths.size();
  return count;
}

}  // namespace

DeletionRecorder::DeletionRecorder(ChangeMarks& index, const SharedCloneOptions& options, LogBuffer& log,
                                   std::chrono::milliseconds storageLook)
    : index_(index), options_(options), log_(log), storageLook_(this) {
  storageLook_.setSingleShot(true);
  storageLook_.setInterval(storageLook);
  connect(&storageLook_, &QTimer::timeout, this, &DeletionRecorder::RecordWaiting);
}

void DeletionRecorder::Hand(std::vector<std::string> paths, std::int64_t atNs) {
  if (paths.empty()) return;
  bool askForPass = false;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back({std::move(paths), atNs});
    askForPass = !std::exchange(passAsked_, true);
  }
  // One pass takes whatever waits by then: a burst of reports is written in a few passes.
  if (askForPass) InvokeOnThreadOf(this, [this] { RecordWaiting(); }, Qt::QueuedConnection);
}

void DeletionRecorder::RecordWaiting() {
  std::vector<Deletions> batches;
  {
    std::lock_guard lock(mutex_);
    // Cleared under the same lock that empties the list: a batch handed later asks for a new pass,
    // so none is left without one.
    passAsked_ = false;
    batches.swap(waiting_);
  }
  if (batches.empty()) return;
  if (Record(batches)) {
    storageLook_.stop();
    return;
  }
  KeepWaiting(std::move(batches));
  if (!storageLook_.isActive()) storageLook_.start();
}

void DeletionRecorder::RecordBeforeTheEnd() {
  storageLook_.stop();
  std::vector<Deletions> batches;
  {
    std::lock_guard lock(mutex_);
    batches.swap(waiting_);
  }
  if (!batches.empty()) Record(batches);
}

bool DeletionRecorder::Record(const std::vector<Deletions>& batches) {
  const CloneOptions options = options_.Get();
  // No storage folder chosen, none to wait for: there is no history to keep.
  if (!platform::IsAbsolutePath(options.storageFolder)) return true;
  // A folder whose copies would land on their sources is not written to, as for the copies.
  if (!options.storageRefusal.empty() || !index_.FindStorageFolder(options.storageFolder).present) return false;
  // A batch whose record fails is logged and not tried again; only an unusable storage folder
  // makes batches wait.
  for (const Deletions& batch : batches) {
    const std::string failure = RecordDeletions(options.storageFolder, batch.paths, batch.atNs);
    if (!failure.empty()) log_.Log(failure);
  }
  std::lock_guard lock(mutex_);
  dropsLogged_ = false;
  return true;
}

void DeletionRecorder::KeepWaiting(std::vector<Deletions> batches) {
  std::lock_guard lock(mutex_);
  // The oldest first, as they happened.
  for (Deletions& later : waiting_) batches.push_back(std::move(later));
  std::size_t kept = PathsIn(batches);
  bool dropped = false;
  // Whole batches go, the newest first. With 150,000, 40,000 and 30,000 paths the sum of 220,000
  // is over the bound of 200,000, so the last batch goes and 190,000 stay.
  while (kept > kMostWaiting && !batches.empty()) {
    kept -= batches.back().paths.size();
    batches.pop_back();
    dropped = true;
  }
  waiting_ = std::move(batches);
  // Logged once until a pass reaches the storage folder again, however many looks drop something
  // meanwhile.
  if (dropped && !std::exchange(dropsLogged_, true)) log_.Log(kTooManyWaiting);
}

}  // namespace replivo
