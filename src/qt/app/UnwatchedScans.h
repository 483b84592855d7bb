#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <vector>

#include "app/ClockTimer.h"
#include "app/FolderWatcher.h"
#include "app/Notices.h"
#include "engine/EngineState.h"
#include "monitor/UnwatchedFolders.h"

namespace replivo {

// Keeps the program's list of the folders the watch could not watch in step with the
// watch, and has them scanned instead, as UnwatchedFolders decides: at once when one is
// watched after all, and at every pass of its timer after the watch has tried them again.
// On the UI thread.
class UnwatchedScans : public QObject {
  Q_OBJECT

 public:
  using Clock = UnwatchedFolders::Clock;

  UnwatchedScans(FolderWatcher& watcher, EngineState& state, Notices& notices, std::function<Clock::time_point()> clock);

  UnwatchedSummary Summary() const { return folders_.Summary(); }

  // The watch reported a change of its list, or the end of a retry.
  void WatchReported();
  // An activation of the watch ended (its failure, if any, told already).
  void ActivationEnded(bool active);
  // The watch was stopped (the monitor paused or turned off).
  void WatchStopped();
  // What the pass timer runs, callable at any time: once a pass is due, the watch is
  // asked to try the folders again, and they are scanned when it has.
  void Tick();

 signals:
  // The summary changed.
  void Changed();
  // Folders were put on the scan list.
  void ScansQueued();

 private:
  void Follow(std::vector<platform::UnwatchedFolder> now);
  void Tell(const UnwatchedSummary& before);
  void ArmTimer();

  FolderWatcher& watcher_;
  EngineState& state_;
  Notices& notices_;
  std::function<Clock::time_point()> clock_;
  UnwatchedFolders folders_;
  ClockTimer timer_;
};

}  // namespace replivo
