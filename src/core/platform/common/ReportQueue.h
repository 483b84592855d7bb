#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ChangeWatcher.h"

namespace replivo::platform {

// Reports gathered by the watcher's thread while it works through what the kernel said;
// handed to the queue together. Changes of a kind outside the event set are not kept.
class ReportBatch {
 public:
  explicit ReportBatch(TShellNotifyEvents events) : events_(events) {}

  bool Wants(TShellNotifyEvent kind) const { return events_.Contains(kind); }
  void Change(TShellNotifyEvent kind, std::string path1, std::string path2 = {});
  void Overflow();
  void Warning(std::string text);
  void FolderGone(std::string folder);
  void FolderBack(std::string folder);
  std::vector<WatchReport> Take() { return std::exchange(reports_, {}); }

 private:
  TShellNotifyEvents events_;
  std::vector<WatchReport> reports_;
};

// The hand-over from the watcher's thread to its owner, in order, without bound: the
// kernel's queue is small and loses everything when it fills, this one is not.
class ReportQueue {
 public:
  explicit ReportQueue(WakeOwner wake) : wake_(std::move(wake)) {}

  // Wakes the owner when the queue was empty, so it is woken once per run of reports
  // rather than once per report.
  void Append(std::vector<WatchReport> reports);
  std::optional<WatchReport> Take();

 private:
  WakeOwner wake_;
  std::mutex mutex_;
  std::deque<WatchReport> reports_;
};

}  // namespace replivo::platform
