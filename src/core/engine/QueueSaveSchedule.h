#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace replivo {

// When the queue file is saved between the program's usual save points, so that a crash
// loses little of the queue: once the queue has not changed for a while, and, while
// changes keep coming (a large folder being filled, a long clone run), at least every so
// often.
class QueueSaveSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit QueueSaveSchedule(Clock::duration settle = std::chrono::seconds(5),
                             Clock::duration longestUnsaved = std::chrono::seconds(10))
      : settle_(settle), longestUnsaved_(longestUnsaved) {}

  // The queue's change count as the file was last written (or read).
  void Saved(std::uint64_t version);
  // Looks at the queue's change count now; true when the file is due to be saved.
  bool Due(std::uint64_t version, Clock::time_point now);

 private:
  Clock::duration settle_;
  Clock::duration longestUnsaved_;
  std::uint64_t savedVersion_ = 0;
  std::uint64_t seenVersion_ = 0;
  std::optional<Clock::time_point> firstUnsaved_;
  Clock::time_point lastChange_;
};

}  // namespace replivo
