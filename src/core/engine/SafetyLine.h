#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace replivo {

// Why copies cannot be placed at all, whatever the queue holds.
enum class StorageTrouble {
  None,
  NotChosen,  // no storage folder was ever chosen
  Missing,    // chosen, but not there (its drive is gone)
  Full,       // there, but its drive has no room for the next copy
};

// What the engine and the controller know at one moment, as it bears on whether every
// change is safe. Times are seconds since 1970 on the program's clock.
struct SafetyFacts {
  std::size_t waiting = 0;                  // queued changes not yet copied
  std::optional<std::int64_t> waitingSince;  // when the longest-waiting one began to wait
  std::int64_t allSafeAt = 0;               // the last moment nothing waited
  bool paused = false;                      // the user paused the copying
  std::optional<std::int64_t> pausedSince;
  std::size_t unwatchedFolders = 0;
  StorageTrouble storage = StorageTrouble::None;
  std::optional<std::int64_t> storageMissingSince;
  bool realTime = true;  // real-time cloning: changes are copied without a click
};

// How long may pass before the user is warned. With real-time cloning on a change is copied
// within seconds, so a quarter of an hour means the copying has stopped; with it off the
// user starts the copies, and a day without one is what is worth a warning. A storage drive
// may be away for a working day (a laptop away from its dock); a whole day is a warning.
struct SafetyLimits {
  std::chrono::seconds waitWithRealTime{15 * 60};
  std::chrono::seconds waitWithoutRealTime{24 * 60 * 60};
  std::chrono::seconds storageMissing{24 * 60 * 60};
};

// Which of the lines the report is.
enum class SafetyKind { AllSafe, Copying, Paused, StorageTrouble, Overdue, NotWatching };

// The judgement of the facts.
struct SafetyReport {
  SafetyKind kind = SafetyKind::AllSafe;
  // One line for the window, the tray's tooltip and the log: "All changes backed up (14:02)",
  // "12 changes wait since 13:55: storage drive full", "Not watching 3 folders",
  // "Paused since 13:40".
  std::string line;
  // The tray shows its warning: changes waited longer than the limit, or the storage folder
  // has been missing longer than its limit.
  bool warning = false;
  // A script must hear of it: changes waited longer than the limit, or the storage folder
  // is missing or full.
  bool attention = false;

  bool operator==(const SafetyReport&) const = default;
};

// The rule for the safety line, with its clock and its way of writing a time of day handed
// in, so that every state can be tried at any moment.
class SafetyLine {
 public:
  using Clock = std::function<std::int64_t()>;
  // The time of a moment as the user reads it ("13:55"), given the moment and now.
  using TimeText = std::function<std::string(std::int64_t at, std::int64_t now)>;

  SafetyLine(Clock clock, TimeText timeText, SafetyLimits limits = {});

  SafetyReport Judge(const SafetyFacts& facts) const;

 private:
  bool WaitedTooLong(const SafetyFacts& facts, std::int64_t now) const;

  Clock clock_;
  TimeText timeText_;
  SafetyLimits limits_;
};

}  // namespace replivo
