#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

#include "app/Notices.h"
#include "app/UserSettings.h"
#include "engine/DriveFullWait.h"
#include "engine/EngineState.h"
#include "engine/RunOrigin.h"

namespace replivo {

// The full storage drive as the program finds it: the warning when a run met it, raised once
// until there is room again (the rules are DriveFullWait's), and the look every few seconds,
// as for a missing storage folder, for the room the copy that met it needed.
class StorageRoomCheck : public QObject {
  Q_OBJECT

 public:
  StorageRoomCheck(const UserSettings& settings, Notices& notices, std::chrono::milliseconds lookInterval);

  bool Waiting() const { return wait_.Waiting(); }
  // A run of that origin found the drive full, with the queue as the figures tell it.
  void RunMetFull(RunOrigin origin, const DriveFullMet& met, const EngineSnapshot& figures);
  // A run of that origin is not started while the drive is full: it starts with the room.
  void RunWaits(RunOrigin origin);
  // The look: true when there is room again, and the wait is over (End).
  bool LookAgain();
  // The wait ends: the drive has room (roomBack, which is logged), or another folder was
  // chosen, or the user asks for a run. Returns the run that waited, if any.
  std::optional<RunOrigin> End(bool roomBack);
  void StopLooking() { timer_.stop(); }
  // What the window and the tray show, with the queue as it is now.
  StorageFullSummary Summary(const EngineSnapshot& figures) const;

 signals:
  // The timer's moment for LookAgain.
  void LookDue();

 private:
  std::uint64_t FreeNow() const;

  const UserSettings& settings_;
  Notices& notices_;
  DriveFullWait wait_;
  QTimer timer_;
  std::uint64_t freeBytes_ = 0;  // as last looked at
};

}  // namespace replivo
