#include "app/EngineWorkers.h"

#include <exception>

namespace replivo {

void CloneWorker::Run() {
  CloneStep step = CloneStep::Closing;
  try {
    CloneRun run(state_, index_, options_, log_, partialCopyNote_, end_);
    do {
      step = run.Step();
    } while (step == CloneStep::Copied);
  } catch (const std::exception& failure) {
    // The run ends as paused: the entries stay queued and a new run can be started.
    log_.Log(failure.what());
    step = CloneStep::Paused;
  }
  index_.Flush();
  emit Ended(step);
}

void ScanWorker::Run() {
  ScanStep step = ScanStep::Stopped;
  try {
    FolderScan scan(state_, index_, options_, log_, dataFolder_);
    do {
      step = scan.Step(kEntriesPerStep);
    } while (step == ScanStep::More);
  } catch (const std::exception& failure) {
    log_.Log(failure.what());
    step = ScanStep::Stopped;
  }
  emit Ended(step);
}

void QueueFileWriter::Save(AfterSave then) {
  bool saved = true;
  try {
    state_.SaveQueueFile(path_);
  } catch (const std::exception& failure) {
    log_.Log(failure.what());
    saved = false;
  }
  emit Saved(then, saved);
}

}  // namespace replivo
