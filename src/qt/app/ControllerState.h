#pragma once

#include <QMetaType>

namespace replivo {

// What the controller is doing, as one value for front ends. Where two hold at once the
// first of these wins: closing, loading the data files, restoring files (the copies wait
// meanwhile), copying, paused by the user (a run the user paused stays paused, whatever
// comes back), waiting for the storage folder, scanning, idle.
enum class ControllerState { Idle, Loading, Scanning, Copying, PausedByUser, WaitingForStorage, Closing, Restoring };

}  // namespace replivo

Q_DECLARE_METATYPE(replivo::ControllerState)
