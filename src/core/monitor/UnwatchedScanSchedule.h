#pragma once

#include <chrono>
#include <optional>

namespace replivo {

// When the folders the watch could not watch are scanned instead: a pass every interval
// for as long as any is unwatched, the first an interval after they were left so; none
// while every folder is watched. Their changes are unseen in between, so the interval is
// what a change there may wait at most.
class UnwatchedScanSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kInterval{5};

  explicit UnwatchedScanSchedule(Clock::duration interval = kInterval) : interval_(interval) {}

  // Whether any folder is unwatched, as of now.
  void Follow(bool anyUnwatched, Clock::time_point now);
  // When the next pass is due; nothing while no folder is unwatched.
  std::optional<Clock::time_point> DueAt() const { return due_; }
  bool Due(Clock::time_point now) const { return due_ && now >= *due_; }
  // A pass began: the next is an interval later.
  void PassBegun(Clock::time_point now);
  Clock::duration Interval() const { return interval_; }

 private:
  Clock::duration interval_;
  std::optional<Clock::time_point> due_;
};

}  // namespace replivo
