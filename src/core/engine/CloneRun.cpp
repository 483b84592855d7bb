#include "engine/CloneRun.h"

#include "platform/FileSystem.h"

namespace replivo {
namespace {

// How often one run copies again a file that keeps changing while it is copied; after
// that it waits for its next change or scan, so that it cannot hold up the rest.
constexpr int kCopiesOfAChangingFile = 3;

}  // namespace

CloneRun::CloneRun(EngineState& state, CloneIndex& index, const SharedCloneOptions& options, ActivitySink& activity)
    : state_(state), index_(index), options_(options), activity_(activity), cloner_(state, index, activity) {}

CloneStep CloneRun::Step() {
  if (state_.Closing) return CloneStep::Closing;
  const QueueHead head = state_.Head();
  if (head.count == 0) return CloneStep::Finished;
  if (state_.PauseQueue) return CloneStep::Paused;
  const CloneResult result = cloner_.CloneFile(head.first, options_.Get());
  if (result.status == CloneStatus::StorageMissing) return CloneStep::StorageMissing;
  if (result.status == CloneStatus::Skipped) return CloneStep::Closing;
  state_.DropHead(head.first);
  if (result.queueAgain && ++copiesOfChangingFiles_[head.first] <= kCopiesOfAChangingFile) {
    state_.Enqueue(head.first, platform::FileSizeOf(head.first), activity_);
  }
  return CloneStep::Copied;
}

}  // namespace replivo
