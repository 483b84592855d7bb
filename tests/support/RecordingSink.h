#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/ActivitySink.h"

namespace replivo::testing {

// Keeps what the engine reports, in order; a progress step shows as the line "<step>".
// onLog, when set, runs as each line arrives, to act at that moment of an operation.
class RecordingSink : public ActivitySink {
 public:
  void Log(const std::string& line) override {
    events.push_back(line);
    if (onLog) onLog(line);
  }
  void StepProgress() override { events.push_back("<step>"); }

  std::vector<std::string> events;
  std::function<void(const std::string&)> onLog;
};

}  // namespace replivo::testing
