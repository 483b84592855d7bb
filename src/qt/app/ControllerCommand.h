#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/RunOrigin.h"

namespace replivo {

// What a front end asks of the controller. Each is a value, so that one asked while the data
// files still load is kept, as it was asked, and carried out once they are in.
namespace commands {

struct StartCloneRun {
  RunOrigin origin = RunOrigin::User;
};
// A pause asked for by the user: the run stops after the file in hand, and no run starts by
// itself until the user starts one.
struct PauseCloneRun {};
struct StartScan {
  bool logStart = true;
};
// The scan at start that finds what changed while the program was not running, with
// real-time cloning on and folders listed; it waits for the watcher to be ready.
struct StartCatchUpScan {};
struct StopScan {};
// The first full backup offered: every listed folder scanned, and what the scan finds
// copied at its end, whatever real-time cloning says. The offer goes.
struct StartFirstBackup {};
// The offer goes; the backup is left to the scans to come.
struct PutOffFirstBackup {};
// After the options were applied at a show: sets up the monitor and warns about a missing
// storage folder or an empty folder list.
struct CheckReadiness {};
// Rebuilds the watcher from the folder list, the sensitivity and the real-time option.
struct SetUpMonitor {};
struct ClearQueue {};
struct ResetCounters {};
struct PauseMonitor {};
struct ResumeMonitor {};
// The list replaced, not written (nor watched) until the next edit or set-up.
struct SetFolders {
  std::vector<std::string> folders;
};
// A folder added unless it is listed already (by the platform's path identity); an empty
// name adds nothing. Either way "folders.dat" is written and the monitor set up anew; when
// the file cannot be written (platform::FileError) the list keeps the change and the
// monitor stays as it was.
struct AddFolder {
  std::string folder;
};
// These lines (their exact bytes) removed, then as AddFolder.
struct RemoveFolders {
  std::vector<std::string> lines;
};
// A list in a file of the user's read in place of the list; it reaches the watch and
// "folders.dat" with the next set-up and the next add or remove.
struct OpenFolderList {
  std::string path;
};
struct SaveFolderListAs {
  std::string path;
};

}  // namespace commands

using ControllerCommand =
    std::variant<commands::StartCloneRun, commands::PauseCloneRun, commands::StartScan, commands::StartCatchUpScan,
                 commands::StopScan, commands::StartFirstBackup, commands::PutOffFirstBackup, commands::CheckReadiness, commands::SetUpMonitor, commands::ClearQueue,
                 commands::ResetCounters, commands::PauseMonitor, commands::ResumeMonitor, commands::SetFolders,
                 commands::AddFolder, commands::RemoveFolders, commands::OpenFolderList, commands::SaveFolderListAs>;

}  // namespace replivo
