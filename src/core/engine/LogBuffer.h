#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/ActivitySink.h"

namespace replivo {

// Activity-log lines from any thread, kept in order until the owner takes them all at
// once: the window and standard error get them in batches, not one call per line.
class LogBuffer : public ActivitySink {
 public:
  void Log(const std::string& line) override;
  std::vector<std::string> TakeAll();

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace replivo
