#pragma once

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/ChangeWatcher.h"
// The hand-over queue and the coalescing of writes are plain C++, the same as on Linux.
#include "platform/common/ModifyCoalescer.h"
#include "platform/common/ReportQueue.h"
#include "platform/win/WinText.h"

namespace replivo::platform {

// The change watcher on ReadDirectoryChangesW: one subtree watch on each listed folder,
// completed through one I/O completion port that the watcher's thread waits on. The thread
// issues every read itself (Windows cancels a thread's reads when it ends), turns what the
// system says into reports and queues them for the owner.
class DirectoryWatcher final : public ChangeWatcher {
 public:
  // Throws FileError, holding nothing, when a listed folder cannot be watched.
  DirectoryWatcher(const std::vector<std::string>& folders, TShellNotifyEvents events, WakeOwner wake,
                   const std::vector<std::string>& skippedFolders);
  ~DirectoryWatcher() override;
  DirectoryWatcher(const DirectoryWatcher&) = delete;
  DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

  std::optional<WatchReport> TakeReport() override { return queue_.Take(); }

 private:
  struct Root {
    std::string path;
    ULONG_PTR key = 0;  // its completions' on the port
    UniqueHandle folder;
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer;  // DWORD-aligned, as the system's records must be
    bool reading = false;
    std::optional<std::string> renamedFrom;  // the first half of a rename, waiting
    bool away = false;                       // its handle ended; looked for again on the clock
  };
  using Clock = ModifyCoalescer::Clock;

  // Opens the listed folder and ties it to the port; 0, or the system's error.
  DWORD Open(Root& root);

  // Called on the watcher's thread.
  void Run(std::promise<std::string>& armed);
  bool Arm(Root& root);
  void Completed(Root& root, DWORD bytes, DWORD error, ReportBatch& batch);
  void Handle(Root& root, const std::vector<char>& records, ReportBatch& batch);
  void Handle(Root& root, DWORD action, const std::string& path, ReportBatch& batch);
  void Overflow(ReportBatch& batch);
  // The listed folder's handle is of no more use: the folder, its drive or its share went.
  void GoAway(Root& root, ReportBatch& batch);
  // Opens again each listed folder away that is there again.
  void LookAgain(Clock::time_point now, ReportBatch& batch);
  std::optional<Clock::time_point> NextLook() const;
  // Reports a file written to, unless the report is only that of the program's own clear of
  // its archive attribute.
  void FileWritten(const std::string& path, ReportBatch& batch);
  DWORD WaitMilliseconds() const;
  void Removed(const std::string& path, ReportBatch& batch);
  bool Skipped(const std::string& path) const;

  TShellNotifyEvents events_;
  DWORD filter_ = 0;
  ReportQueue queue_;
  std::vector<Root> roots_;
  std::vector<std::string> skipped_;  // in one letter case and with backslashes
  // Folders the watcher has seen, so that one deleted is told from a file: once gone, a
  // path cannot be looked at.
  std::unordered_set<std::string> knownFolders_;
  // Windows reports a file written to on every write, and has no report of its closing:
  // one report a second per file, the last one held back until its second is over.
  ModifyCoalescer coalescer_;
  UniqueHandle port_;
  Clock::time_point lastLook_ = Clock::now();
  std::thread reader_;
};

}  // namespace replivo::platform
