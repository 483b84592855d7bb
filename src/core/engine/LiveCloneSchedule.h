#pragma once

#include <chrono>
#include <optional>

namespace replivo {

// When files queued by change events are copied with real-time cloning on: once the
// events have settled briefly, and at the latest a while after the first waiting entry was
// queued, however many changes keep arriving, so that a steady stream cannot hold the
// copies back for ever.
class LiveCloneSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LiveCloneSchedule(Clock::duration settle = std::chrono::milliseconds(300),
                             Clock::duration longestWait = std::chrono::seconds(2))
      : settle_(settle), longestWait_(longestWait) {}

  // A change queued a file.
  void Queued(Clock::time_point now);
  // When a run is due; nothing while no queued file waits.
  std::optional<Clock::time_point> DueAt() const;
  bool Due(Clock::time_point now) const;
  // A run was started, or is going and takes the waiting files: nothing waits any more.
  void Taken();
  bool Waiting() const { return first_.has_value(); }

 private:
  Clock::duration settle_;
  Clock::duration longestWait_;
  std::optional<Clock::time_point> first_;
  Clock::time_point last_;
};

}  // namespace replivo
