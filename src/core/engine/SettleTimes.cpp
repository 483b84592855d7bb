#include "engine/SettleTimes.h"

#include <algorithm>

namespace replivo {

void SettleTimes::Changed(std::string_view path, FileChange change, Clock::time_point at) {
  // Nothing is known of a write: a file that waits still waits, any other is settled.
  if (change == FileChange::None) return;
  at = std::max(at, latest_);
  latest_ = at;
  Files::iterator file;
  if (const auto found = byPath_.find(path); found != byPath_.end()) {
    file = found->second;
  } else {
    file = waiting_.insert(waiting_.end(), File{std::string(path), at, true, false});
    byPath_.emplace(file->path, file);
  }
  Files& from = ListOf(*file);
  file->lastChange = at;
  if (change == FileChange::Written) {
    file->waiting = true;
  } else {
    // The first close since the file was quiet ends its writing; a second one shows it
    // written in pieces.
    file->waiting = file->closed;
    file->closed = true;
  }
  // Each list stays in the order of its files' last changes.
  Files& to = ListOf(*file);
  to.splice(to.end(), from, file);
}

bool SettleTimes::Settled(std::string_view path, Clock::time_point now) const {
  const auto found = byPath_.find(path);
  if (found == byPath_.end()) return true;
  const File& file = *found->second;
  return !file.waiting || now - file.lastChange >= settle_;
}

bool SettleTimes::ForgetFrom(Files& files, Clock::time_point now) {
  bool forgot = false;
  while (!files.empty() && now - files.front().lastChange >= settle_) {
    byPath_.erase(files.front().path);
    files.pop_front();
    forgot = true;
  }
  return forgot;
}

bool SettleTimes::Forget(Clock::time_point now) {
  ForgetFrom(settled_, now);
  return ForgetFrom(waiting_, now);
}

std::optional<SettleTimes::Clock::time_point> SettleTimes::FirstSettles(
    const std::function<bool(std::string_view)>& skip) const {
  for (const File& file : waiting_) {
    if (!skip(file.path)) return file.lastChange + settle_;
  }
  return std::nullopt;
}

}  // namespace replivo
