#pragma once

#include <string>

namespace replivo {

// Where the engine's activity-log lines and progress steps go, in the order they happen.
// The program hands them to the window; tests collect them.
class ActivitySink {
 public:
  virtual ~ActivitySink() = default;
  virtual void Log(const std::string& line) = 0;
  // One more file of the run is done.
  virtual void StepProgress() {}
};

}  // namespace replivo
