#include "engine/CloneRunEnd.h"

namespace replivo {
namespace {

int Weight(CloneStep step) {
  switch (step) {
    case CloneStep::Closing: return 4;
    case CloneStep::StorageMissing: return 3;
    case CloneStep::StorageFull: return 2;
    case CloneStep::Paused: return 1;
    default: return 0;
  }
}

}  // namespace

void CloneRunEnd::Begin(std::size_t workers) {
  going_ = workers;
  how_ = CloneStep::Finished;
}

bool CloneRunEnd::WorkerEnded(CloneStep how) {
  if (Weight(how) > Weight(how_)) how_ = how;
  if (going_ > 0) --going_;
  return going_ == 0;
}

}  // namespace replivo
