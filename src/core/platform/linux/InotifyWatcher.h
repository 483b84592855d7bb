#pragma once

#include <sys/inotify.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChangeWatcher.h"
#include "platform/linux/InotifyTree.h"
#include "platform/common/ModifyCoalescer.h"
#include "platform/common/ReportQueue.h"
#include "platform/linux/MountChanges.h"
#include "platform/linux/RootPresence.h"
#include "platform/linux/RootReturn.h"
#include "platform/linux/UniqueFd.h"

namespace replivo::platform {

// The change watcher on inotify. Its thread reads the kernel's events as soon as they come,
// turns them into reports and queues them for the owner.
class InotifyWatcher final : public ChangeWatcher {
 public:
  // Throws FileError, holding nothing, when a listed folder cannot be watched.
  InotifyWatcher(const std::vector<std::string>& folders, TShellNotifyEvents events,
                 WakeOwner wake, const std::vector<std::string>& skippedFolders = {});
  ~InotifyWatcher() override;
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  std::optional<WatchReport> TakeReport() override { return queue_.Take(); }

 private:
  using Clock = ModifyCoalescer::Clock;

  // The first half of a move, waiting for its second half.
  struct PendingMove {
    std::uint32_t cookie = 0;
    std::string path;
    bool isFolder = false;
    Clock::time_point seen;
  };

  void Run();
  int PollTimeout(Clock::time_point now) const;
  void ReadEvents(ReportBatch& batch);
  void Handle(const inotify_event& event, Clock::time_point now, ReportBatch& batch);
  bool CompletesMove(const inotify_event& event) const;
  void HandleSelf(const inotify_event& event, const std::string& folder, ReportBatch& batch);
  // A listed folder made again under its name, or moved in: watched, its contents reported.
  void Reappeared(const std::string& root, ReportBatch& batch);
  // Whether the listed folders are to be looked at on the clock, and when next.
  std::optional<Clock::time_point> NextLook() const;
  // Looks whether each listed folder is still the one watched, and whether those away with
  // their drive are back.
  void LookAtRoots(Clock::time_point now, ReportBatch& batch);
  // The listed folder's drive went away, or another covers it.
  void DriveGone(const std::string& root, ReportBatch& batch);
  void WatchAgain(const std::string& root, ReportBatch& batch);
  void HandleNamed(const inotify_event& event, const std::string& path, Clock::time_point now,
                   ReportBatch& batch);
  void HandleOverflow(ReportBatch& batch);
  void HandleDeadlines(Clock::time_point now, ReportBatch& batch);
  void FileWritten(const std::string& path, ReportBatch& batch);
  void Created(const std::string& path, bool isFolder, ReportBatch& batch);
  void Moved(const PendingMove& move, const std::string& newPath, ReportBatch& batch);
  void MovedOut(const PendingMove& move, ReportBatch& batch);

  TShellNotifyEvents events_;
  ReportQueue queue_;
  InotifyTree tree_;
  RootReturn returns_{tree_.Descriptor()};
  RootPresence presence_;
  MountChanges mounts_;
  Clock::time_point lastLook_ = Clock::now();
  ModifyCoalescer coalescer_;
  std::optional<PendingMove> pendingMove_;
  alignas(inotify_event) std::array<char, 64 * 1024> buffer_{};
  UniqueFd stop_;
  std::thread reader_;
};

}  // namespace replivo::platform
