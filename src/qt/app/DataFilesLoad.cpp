/*
 * Moves the reading of the data files to a separate thread and brings the result back to the
 * owner's thread. The loading thread fills files_ and gives this object over; End, queued by the
 * thread's finish or called by Wait, takes it back, passes the files to the taker and then runs
 * the kept commands. Whichever of End, Wait and Abandon comes first clears going_, and the others
 * then do nothing.
 */
#include "app/DataFilesLoad.h"

#include <exception>
#include <utility>

#include "app/CloneWorkers.h"
#include "app/ThreadHandOver.h"
#include "engine/FolderList.h"
#include "platform/FileSystem.h"
#include "platform/StorageWriter.h"

namespace replivo {

void ReadDataFiles(const DataFilePaths& paths, EngineState& state, LogBuffer& log, const std::function<void()>& beforeQueue,
                   DataFiles& loaded) {
  try {
    loaded.index = OpenChangeMarks(paths.dataFolder, [&log](const std::string& line) { log.Log(line); });
    // Each run notes the copies it is writing in a file of its own; those a kill cut short
    // are removed here, as no later copy may replace them (their sources may be gone).
    for (std::size_t i = 0; i < CloneWorkers::kCount; ++i) {
      platform::RemoveNotedPartialCopies(CloneWorkers::PartialCopyNote(paths.dataFolder, i));
    }
    loaded.partialCopiesRemoved = true;
    loaded.folders =
        platform::FileExists(paths.folderList) ? FolderList::Read(paths.folderList) : std::vector<std::string>{};
    if (beforeQueue) beforeQueue();
    if (platform::FileExists(paths.queueFile)) state.LoadQueueFile(paths.queueFile);
    loaded.queueRead = true;
  } catch (const std::exception& failure) {
    // What the earlier steps stored stays: when the queue cannot be read, index and folders are
    // set while queueRead is still false.
    loaded.failure = failure.what();
  }
}

DataFilesLoad::DataFilesLoad(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

DataFilesLoad::~DataFilesLoad() {
  // The thread writes to files_ and gives this object over, so it must have ended before the
  // members go.
  if (thread_) thread_->wait();
}

void DataFilesLoad::Start(Reader read, Taker take) {
  take_ = std::move(take);
  going_ = true;
  thread_.reset(QThread::create([this, read = std::move(read)] {
    read(files_);
    handover::Give(this);
  }));
  connect(thread_.get(), &QThread::finished, this, &DataFilesLoad::End, Qt::QueuedConnection);
  thread_->start();
}

bool DataFilesLoad::Defer(std::function<void()> command) {
  if (!going_) return false;
  kept_.push_back(std::move(command));
  return true;
}

void DataFilesLoad::Wait() {
  if (!going_) return;
  thread_->wait();
  End();
}

DataFiles DataFilesLoad::Abandon() {
  if (!going_) return {};
  thread_->wait();
  handover::Take(this);
  going_ = false;
  kept_.clear();
  return std::move(files_);
}

void DataFilesLoad::End() {
  // A close or the end took the load's end over.
  if (!going_) return;
  thread_->wait();
  handover::Take(this);
  // Cleared before the taker and the kept commands run, so that a command they bring to Defer is
  // refused there rather than kept for an end already past.
  going_ = false;
  take_(std::move(files_));
  std::vector<std::function<void()>> commands = std::move(kept_);
  kept_.clear();
  for (std::function<void()>& command : commands) {
    try {
      command();
    } catch (const std::exception& failure) {
      log_(failure.what());
    }
  }
  emit Ended();
}

}  // namespace replivo
