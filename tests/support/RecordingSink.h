#pragma once

#include <string>
#include <vector>

#include "engine/ActivitySink.h"

namespace replivo::testing {

// Keeps what the engine reports, in order; a progress step shows as the line "<step>".
class RecordingSink : public ActivitySink {
 public:
  void Log(const std::string& line) override { events.push_back(line); }
  void StepProgress() override { events.push_back("<step>"); }

  std::vector<std::string> events;
};

}  // namespace replivo::testing
