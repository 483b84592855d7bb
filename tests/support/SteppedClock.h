#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace replivo::testing {

// The time as the controller's schedules see it; it moves only when the test steps it.
// The clone runs read it on their own threads (to tell which files have settled), so it
// is read and stepped as one whole.
struct SteppedClock {
  using Clock = std::chrono::steady_clock;

  std::atomic<Clock::time_point> now{Clock::time_point{} + std::chrono::hours(1)};
  std::function<Clock::time_point()> Function() {
    return [this] { return now.load(); };
  }
  void Step(Clock::duration by) { now.store(now.load() + by); }
};

}  // namespace replivo::testing
