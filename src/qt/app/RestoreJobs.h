#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include "app/RestoreService.h"
#include "engine/EngineState.h"
#include "engine/JobOrder.h"
#include "engine/RunOrigin.h"

namespace replivo {

// The restores, in the controller's hands: owns the RestoreService and orders its restores
// against the controller's clone runs and thinning passes by the rule of JobOrder. The
// controller asks it before it starts a run or a pass and tells it of their ends; what had
// to wait is started through the callbacks once it may. While a restore is under way the
// engine's clone runs are held (EngineState::HoldQueue): the one going stops after its
// file in hand and goes on once the restore has ended. On the UI thread only.
class RestoreJobs : public QObject, private RestoreGate {
  Q_OBJECT

 public:
  struct Starts {
    std::function<void()> thinning;
    // A run that waited, or was held, with the origin it was asked for with.
    std::function<void(RunOrigin)> cloneRun;
  };

  RestoreJobs(EngineState& state, Starts starts, QObject* parent = nullptr);
  ~RestoreJobs() override;

  RestoreService& Service() { return service_; }
  // A restore was asked for and has not ended: it waits to begin, writes, or asks.
  bool Restoring() const { return asked_; }

  // A thinning pass or a clone run (of that origin) is about to start: true when it may,
  // and it counts as under way from then; false when it must wait, and it is started
  // through the callbacks once it may. Restores come through the service alone.
  bool Admit(StorageJob job, RunOrigin origin = RunOrigin::User);
  // The clone run ended; `paused` when it stopped before the queue's end.
  void CloneRunEnded(bool paused, RunOrigin origin);
  void ThinningEnded();
  // The restore going ends (as Stop says) and nothing starts any more.
  void Shutdown();

 signals:
  void RestoringChanged();

 private:
  void RestoreAsked(std::function<void()> begin) override;
  void RestoreEnded() override;
  JobsUnderWay UnderWay() const;
  void BeginIfFree();
  void NoteWaitingRun(RunOrigin origin);

  EngineState& state_;
  Starts starts_;
  bool asked_ = false;
  std::function<void()> waitingBegin_;  // the restore asked for, not yet begun
  bool thinning_ = false;
  bool cloneRun_ = false;
  bool thinningWaits_ = false;
  std::optional<RunOrigin> runWaits_;
  bool shutDown_ = false;
  // Last: it goes first, and ends its restore while the rest is still here.
  RestoreService service_;
};

}  // namespace replivo
