#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace replivo::platform {

// Decides which modifications of a file are worth a report. A program writing a large file
// modifies it thousands of times a second; one report a second per file is enough for a
// backup, as long as the last modification is never swallowed: one held back is reported
// once its second is over, and closing a file after writing is always reported.
class ModifyCoalescer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ModifyCoalescer(Clock::duration interval = std::chrono::seconds(1))
      : interval_(interval) {}

  // True when this modification is to be reported now; false when it is held back.
  bool Modified(const std::string& path, Clock::time_point now);
  // The file was closed after writing, which is reported at once: nothing stays held back.
  void Closed(const std::string& path);
  // The file is gone (deleted or renamed): a held-back modification is no longer news.
  void Forget(const std::string& path);
  // The files whose held-back modification is due by now, in the order they were held.
  std::vector<std::string> TakeDue(Clock::time_point now);
  // When TakeDue next has work; nothing while no file is tracked.
  std::optional<Clock::time_point> NextCheck() const;

 private:
  struct FileState {
    Clock::time_point reported;
    bool held = false;
  };

  void Reported(const std::string& path, Clock::time_point now);

  Clock::duration interval_;
  std::unordered_map<std::string, FileState> files_;
  // Report times in order, to find the files whose interval is over. An entry whose file
  // has been reported again since, or forgotten, is skipped when it comes up.
  std::deque<std::pair<Clock::time_point, std::string>> reports_;
};

}  // namespace replivo::platform
