#include "engine/LiveCloneSchedule.h"

#include <algorithm>

namespace replivo {

void LiveCloneSchedule::Queued(Clock::time_point now) {
  // While the run is held, the files queued before wait for their writers, not for the
  // schedule: the longest wait counts from this file.
  if (!first_ || (ready_ && *ready_ > now)) first_ = now;
  last_ = now;
  ready_.reset();
}

std::optional<LiveCloneSchedule::Clock::time_point> LiveCloneSchedule::DueAt() const {
  if (!first_) return std::nullopt;
  const Clock::time_point due = std::min(last_ + settle_, *first_ + longestWait_);
  return ready_ ? std::max(due, *ready_) : due;
}

bool LiveCloneSchedule::Due(Clock::time_point now) const {
  const std::optional<Clock::time_point> due = DueAt();
  return due && now >= *due;
}

void LiveCloneSchedule::Taken() {
  first_.reset();
  ready_.reset();
}

}  // namespace replivo
