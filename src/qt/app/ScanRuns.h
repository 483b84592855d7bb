#pragma once

#include <QObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/ClockTimer.h"
#include "app/EngineWorkers.h"
#include "app/Notices.h"
#include "engine/RunOrigin.h"

namespace replivo {

// The scans: one at a time over the engine's scan list, on a thread of their own that
// yields to what the user does; the scan at start that waits for the watcher; and what a
// scan's end calls for: a copy of what it found with real-time cloning on, or, with it
// off, an invitation to copy it a few seconds later. On the UI thread.
class ScanRuns : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kReminderMs = 5000;

  struct Setup {
    EngineState& state;
    Notices& notices;
    std::function<Clock::time_point()> clock;
    std::function<bool()> realTime;  // real-time cloning is on
    std::function<bool()> copying;   // a clone run goes
  };
  explicit ScanRuns(Setup setup);

  // The worker on its thread, once the index is open.
  void StartWorker(ChangeMarks& index, const SharedCloneOptions& options, LogBuffer& log, const std::string& dataFolder);
  // Asks the thread to end; a scan ends after the entries of its step.
  void Quit() { thread_.quit(); }
  void Wait() { thread_.wait(); }

  bool Running() const { return running_; }
  // The folders go on the list, and a scan starts unless one runs.
  void ScanFolders(const std::vector<std::string>& folders, bool logStart);
  // The same, and what the scan finds is copied at its end whatever real-time cloning says:
  // the user asked for a backup, not for a look.
  void ScanFoldersThenCopy(const std::vector<std::string>& folders);
  // A scan of what waits on the list, unless one runs or the list is empty.
  void Run();
  void Stop();
  // The scan that finds what changed while the program was not running: when folders are
  // listed, with real-time cloning on; it waits for the watcher to be ready.
  void StartCatchUp(const std::vector<std::string>& folders, bool watcherActivating);
  // The watcher is ready: the catch-up scan that waited for it starts.
  void WatcherReady(const std::vector<std::string>& folders);
  // The reminder's tick, callable at any time.
  void ReminderTick();
  void StopReminder() { reminder_.Stop(); }

 signals:
  void Started();
  void Ended(bool completed);
  // What a scan found is to be copied now.
  void CopyAsked(replivo::RunOrigin origin);

 private:
  void OnWorkerEnded(ScanStep how);
  // A scan's finds still wait a while after its end: copied with real-time cloning on, or
  // the user is invited to copy them.
  void RemindOfQueue();

  Setup setup_;
  QThread thread_;
  ScanWorker* worker_ = nullptr;  // lives on thread_, deleted as it ends
  bool running_ = false;
  bool catchUpWaits_ = false;
  bool copyAtEnd_ = false;  // the scan going ends in a copy of what it found
  ClockTimer reminder_;
};

}  // namespace replivo
