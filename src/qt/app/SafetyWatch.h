#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/SafetyLine.h"

namespace replivo {

// The safety line as the running program keeps it: the moments the user's pause and the
// storage folder's absence began (the facts give only whether they hold), the report
// judged from them in the system's time zone, and the lines worth a place in the log.
class SafetyWatch {
 public:
  using WallClock = std::function<std::int64_t()>;  // seconds since 1970
  // wallClock: the system clock when empty.
  explicit SafetyWatch(WallClock wallClock = {});

  // The facts of now, of which the pause's and the absence's beginnings are kept here.
  void Update(SafetyFacts facts);
  const SafetyFacts& Facts() const { return facts_; }
  const SafetyReport& Report() const { return report_; }
  // The line to log, when the line turned to another kind since the last one logged. A
  // wait that is only the copying going on is not logged, nor the end of it: with real-time
  // cloning each change would add two lines. All being safe is where the log starts from,
  // so "All changes backed up" is logged only after another kind.
  std::optional<std::string> TakeLogLine();

 private:
  WallClock clock_;
  SafetyLine policy_;
  SafetyFacts facts_;
  SafetyReport report_;
  SafetyKind loggedKind_ = SafetyKind::AllSafe;
};

}  // namespace replivo
