#pragma once

#include <QMetaType>

#include "engine/DriveFullWait.h"
#include "engine/EngineState.h"
#include "engine/SafetyLine.h"
#include "monitor/UnwatchedFolders.h"

namespace replivo {

// What the controller is doing, as one value. Where two hold at once the first of these
// wins: closing, loading the data files, restoring files (the copies wait meanwhile),
// copying, paused by the user (a run the user paused stays paused, whatever comes back),
// waiting for the storage folder (missing, or its drive full), scanning, idle.
enum class Activity { Idle, Loading, Scanning, Copying, PausedByUser, WaitingForStorage, Closing, Restoring };

// The one value the controller publishes for front ends: what it is doing, what goes on
// beneath that (a run may copy while a scan goes on), and the figures as they were then.
struct ControllerState {
  Activity activity = Activity::Idle;
  bool copying = false;   // a clone run goes, from its start until its end was taken in
  bool scanning = false;  // a scan goes
  // The folders the watch could not watch, which are scanned instead.
  UnwatchedSummary unwatched;
  // Folders and a storage folder were just chosen for the first time: the first full
  // backup is offered, until the user starts it or puts it off.
  bool firstBackupOffered = false;
  // The storage drive is full: copies wait for room (activity WaitingForStorage).
  StorageFullSummary storageFull;
  EngineSnapshot figures;
  // Whether every change is safe: the line the window, the tray and the log show, and the
  // facts it was judged from.
  SafetyReport safety;
  SafetyFacts safetyFacts;

  // The same doings, whatever the figures.
  bool SameDoingsAs(const ControllerState& other) const {
    return activity == other.activity && copying == other.copying && scanning == other.scanning && unwatched == other.unwatched &&
           firstBackupOffered == other.firstBackupOffered && storageFull == other.storageFull &&
           safety == other.safety;
  }
};

}  // namespace replivo

Q_DECLARE_METATYPE(replivo::ControllerState)
Q_DECLARE_METATYPE(replivo::Activity)
