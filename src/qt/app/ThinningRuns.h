#pragma once

#include <QObject>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

#include "app/EngineWorkers.h"
#include "engine/ThinningSchedule.h"

namespace replivo {

// The passes that thin the earlier versions, one at a time on a thread of their own that
// yields to what the user does. When one is due is ThinningSchedule's rule: after a clone run
// at most every few minutes, every hour besides, and one asked while a pass runs follows it.
// What may start a pass (a usable storage folder, no restore under way) is the owner's to
// say. On the UI thread.
class ThinningRuns : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kGapMs = 5 * 60 * 1000;
  static constexpr int kIntervalMs = 60 * 60 * 1000;

  explicit ThinningRuns(std::function<Clock::time_point()> clock);

  // The worker on its thread, and the hourly timer.
  void StartWorker(EngineState& state, LogBuffer& log);
  bool Started() const { return worker_ != nullptr; }
  // A pass over the storage folder's versions, with the options as they are now; while one
  // runs, another follows it.
  void Run(const std::string& storageFolder, int maxAgeDays);
  // A clone run ended: whether a pass is due for it.
  bool DueAfterRun() const { return schedule_.DueAfterRun(clock_()); }
  void StopTimer() { timer_.stop(); }
  // Asks the thread to end; a pass ends at its next step once it sees the close.
  void Quit() { thread_.quit(); }
  void Wait() { thread_.wait(); }

 signals:
  // The hourly moment: the owner starts a pass if it may.
  void Due();
  // A pass ended, having removed so many versions; `again` when another was asked for
  // meanwhile and is to start now.
  void Ended(qulonglong removed, bool again);

 private:
  std::function<Clock::time_point()> clock_;
  ThinningSchedule schedule_{std::chrono::milliseconds(kGapMs)};
  QThread thread_;
  ThinningWorker* worker_ = nullptr;  // lives on thread_, deleted as it ends
  QTimer timer_;
};

}  // namespace replivo
