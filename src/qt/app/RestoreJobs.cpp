#include "app/RestoreJobs.h"

#include <utility>

namespace replivo {

RestoreJobs::RestoreJobs(EngineState& state, Starts starts, QObject* parent)
    : QObject(parent), state_(state), starts_(std::move(starts)) {
  service_.SetGate(this);
}

RestoreJobs::~RestoreJobs() {
  // The service's end starts nothing here any more.
  service_.SetGate(nullptr);
}

JobsUnderWay RestoreJobs::UnderWay() const {
  return {.restore = asked_, .thinning = thinning_, .cloneRun = cloneRun_};
}

bool RestoreJobs::Admit(StorageJob job, RunOrigin origin) {
  if (WhenToStart(job, UnderWay()).now) {
    (job == StorageJob::Thinning ? thinning_ : cloneRun_) = true;
    return true;
  }
  if (job == StorageJob::Thinning) {
    thinningWaits_ = true;
  } else {
    NoteWaitingRun(origin);
  }
  return false;
}

void RestoreJobs::NoteWaitingRun(RunOrigin origin) {
  // A run the user or a scan's end asked for is told as such at its end; live cloning's
  // runs are not.
  if (!runWaits_ || *runWaits_ == RunOrigin::LiveCloning) runWaits_ = origin;
}

void RestoreJobs::CloneRunEnded(bool paused, RunOrigin origin) {
  cloneRun_ = false;
  // Stopped for the restore: it goes on after it, as it was started.
  if (asked_ && paused) NoteWaitingRun(origin);
  service_.StorageFolderWritten();
  BeginIfFree();
}

void RestoreJobs::ThinningEnded() {
  thinning_ = false;
  service_.StorageFolderWritten();
  BeginIfFree();
}

void RestoreJobs::RestoreAsked(std::function<void()> begin) {
  const JobStart start = WhenToStart(StorageJob::Restore, UnderWay());
  asked_ = true;
  // From the ask on, so that no run starts in between; a run going stops after its file.
  state_.HoldQueue = true;
  emit RestoringChanged();
  if (start.now) {
    begin();
    return;
  }
  waitingBegin_ = std::move(begin);
}

void RestoreJobs::BeginIfFree() {
  if (!waitingBegin_) return;
  JobsUnderWay underWay = UnderWay();
  underWay.restore = false;  // the one waiting is the one asked about
  if (!WhenToStart(StorageJob::Restore, underWay).now) return;
  const std::function<void()> begin = std::move(waitingBegin_);
  waitingBegin_ = nullptr;
  begin();
}

void RestoreJobs::RestoreEnded() {
  asked_ = false;
  waitingBegin_ = nullptr;
  state_.HoldQueue = false;
  emit RestoringChanged();
  if (shutDown_) return;
  if (thinningWaits_) {
    thinningWaits_ = false;
    starts_.thinning();
  }
  if (const std::optional<RunOrigin> origin = std::exchange(runWaits_, std::nullopt)) starts_.cloneRun(*origin);
}

void RestoreJobs::Shutdown() {
  shutDown_ = true;
  service_.Stop();
}

}  // namespace replivo
