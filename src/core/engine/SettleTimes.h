#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace replivo {

// What queueing a file knows about its writing.
enum class FileChange {
  None,     // found by a scan, or made, renamed or changed in its attributes: no write under way is known
  Written,  // written to, and not known to be closed: more may follow
  Closed,   // its writer closed it after writing
};

// Which queued files are still being written, so that a file is copied once, when it is
// finished, instead of being begun again at every write: a recording or a download that
// grows for minutes would otherwise be copied (or given up as changed) every few seconds.
//
// A file written to waits until it has been quiet for the settle time. Its writer's close
// ends the wait at once, as an ordinary save ends; a file closed again before it has been
// quiet (a log opened for each line, a download written in pieces) waits to be quiet as
// well. Only the files reported within the settle time are held here, and each is forgotten
// once it has been quiet that long, so a queue of a million scanned files costs nothing.
// Not thread-safe: the engine guards it with its lock. Times must come in order; one
// earlier than the one before counts as that one.
class SettleTimes {
 public:
  using Clock = std::chrono::steady_clock;

  // The watcher reports a file still being written at least once a second (it holds back
  // the writes in between); twice that is quiet enough to tell that its writer has
  // stopped, and still copies a finished file within seconds.
  static constexpr Clock::duration kSettleTime = std::chrono::seconds(2);

  explicit SettleTimes(Clock::duration settle = kSettleTime) : settle_(settle) {}

  // A change of the file, reported or found at that time.
  void Changed(std::string_view path, FileChange change, Clock::time_point at);
  // True unless the file is waiting to be quiet at that time.
  bool Settled(std::string_view path, Clock::time_point now) const;
  // Forgets the files that have been quiet for the settle time by now; true when one of
  // them was waiting, and so has settled.
  bool Forget(Clock::time_point now);
  // When the first waiting file that skip(path) does not pass over settles (a time past
  // for one that has settled and is not forgotten yet); nothing when none waits.
  std::optional<Clock::time_point> FirstSettles(const std::function<bool(std::string_view)>& skip) const;
  // The files held: those reported within the settle time, as of the last Forget.
  std::size_t Count() const { return byPath_.size(); }

 private:
  struct File {
    std::string path;
    Clock::time_point lastChange;
    bool waiting = false;
    bool closed = false;  // closed since it was last quiet
  };
  using Files = std::list<File>;

  Files& ListOf(const File& file) { return file.waiting ? waiting_ : settled_; }
  bool ForgetFrom(Files& files, Clock::time_point now);

  Clock::duration settle_;
  Clock::time_point latest_{};
  // The files waiting to be quiet, and those closed and settled, remembered until they
  // have been quiet, so that a second close is known for one.
  Files waiting_;
  Files settled_;
  // Keyed by the path held in each list's element.
  std::unordered_map<std::string_view, Files::iterator> byPath_;
};

}  // namespace replivo
