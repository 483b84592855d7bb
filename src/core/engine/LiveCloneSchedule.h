#pragma once

#include <chrono>
#include <optional>

namespace replivo {

// When files queued by change events are copied with real-time cloning on: once the
// events have settled briefly, and at the latest a while after the first waiting entry was
// queued, however many changes keep arriving, so that a steady stream cannot hold the
// copies back for ever. Never before a queued file can be taken, though: a run that would
// find every file still being written waits until the first of them has settled.
class LiveCloneSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LiveCloneSchedule(Clock::duration settle = std::chrono::milliseconds(300),
                             Clock::duration longestWait = std::chrono::seconds(2))
      : settle_(settle), longestWait_(longestWait) {}

  // A change queued a file (or named one queued already). It may be ready sooner than the
  // files that held the run.
  void Queued(Clock::time_point now);
  // When the first queued file can be taken (now, when one can); nothing when none is free.
  void FirstReadyAt(std::optional<Clock::time_point> ready) { ready_ = ready; }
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
  std::optional<Clock::time_point> ready_;
};

}  // namespace replivo
