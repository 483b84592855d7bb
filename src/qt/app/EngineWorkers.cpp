/*
 * Runs the engine's long jobs, each to its end within one call on the worker's own thread. A
 * standard exception becomes a log line and an outcome, so the closing signal is sent after a
 * failure too and the listener can count on it.
 */
#include "app/EngineWorkers.h"

#include <chrono>
#include <exception>

#include "app/ThreadHandOver.h"
#include "engine/ThinVersions.h"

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
  // The run object is gone by now, and the index is flushed before Ended tells anyone that the run
  // is over, after a failed run as well.
  index_.Flush();
  EmitToOtherThread([&] { emit Ended(step); });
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
  EmitToOtherThread([&] { emit Ended(step); });
}

void ThinningWorker::Run(const std::string& storageFolder, int maxAgeDays) {
  ThinningCounts counts;
  try {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The age is judged from the wall clock in nanoseconds, read once for the whole pass; the
    // callback lets the pass see a close while it goes on.
    counts = ThinVersions({storageFolder, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), maxAgeDays,
                           [this] { return state_.Closing.load(); }},
                          log_);
  } catch (const std::exception& failure) {
    log_.Log(failure.what());
  }
  // What gave way to new copies is told in a balloon too, not only in the log.
  if (!counts.roomLine.empty()) state_.Room.VersionsGaveWay(counts.roomLine);
  EmitToOtherThread([&] { emit Ended(counts.removed, counts.bytesFreed); });
}

void QueueFileWriter::Save(AfterSave then) {
  bool saved = true;
  try {
    state_.SaveQueueFile(path_);
  } catch (const std::exception& failure) {
    log_.Log(failure.what());
    saved = false;
  }
  // The follow-up goes out even when the save failed, with saved false, so the receiver decides
  // whether to carry it out.
  EmitToOtherThread([&] { emit Saved(then, saved); });
}

}  // namespace replivo
