#pragma once

#include <cstddef>

#include "engine/CloneRun.h"

namespace replivo {

// How a run made of workers side by side ended: once every worker has ended, as the one
// that stopped for the weightiest reason (the close, then a missing storage folder, then a
// full drive, then a pause); finished only when all of them finished.
class CloneRunEnd {
 public:
  // The run starts on so many workers.
  void Begin(std::size_t workers);
  // One worker ended so; true when it was the last, and the run is over.
  bool WorkerEnded(CloneStep how);
  // How the run ended, once it is over.
  CloneStep How() const { return how_; }

 private:
  std::size_t going_ = 0;
  CloneStep how_ = CloneStep::Finished;
};

}  // namespace replivo
