#pragma once

#include <string>

namespace replivo::texts {

// The program's own texts, shown on the status line, in balloons and in the activity log.
// Users and their scripts know them by these words: each is kept here once.
inline constexpr const char* kProgramName = "Replivo";
inline constexpr const char* kStarting = "Starting Replivo...";
inline constexpr const char* kStarted = "Replivo started.";
inline constexpr const char* kLoadingQueue = "Loading Queue...";
inline constexpr const char* kQueueLoaded = "Queue loaded.";
inline constexpr const char* kSettingUpMonitor = "Setting up folder monitor...";
inline constexpr const char* kFolderNotFound = "Directory not found: ";
inline constexpr const char* kSelectStorage = "Please select a storage directory!";
inline constexpr const char* kStorageFolderNotFound = "Storage folder not found: ";
// The reason in an "Error copying" line for a name the storage folder's drive refuses.
inline constexpr const char* kNameNotHeld = "The storage drive cannot hold this name.";
inline constexpr const char* kStorageFolderBack = "Storage folder available again: ";
// The full storage drive has room again for the copies that waited; followed by the folder.
inline constexpr const char* kStorageDriveHasRoom = "Storage drive has room again: ";
inline constexpr const char* kFolderInsideStorage = "Not backed up, the folder lies inside the storage folder: ";
// Other users could plant files there, or replace the copies and the program's own files.
inline constexpr const char* kStorageFolderOthersCanWrite = "Storage folder can be written by other users: ";
inline constexpr const char* kDataFolderOthersCanWrite = "Data folder can be written by other users: ";
// A restore's line for a stored file that another user owns: it may have been planted.
inline constexpr const char* kSkippedOwnedByOther = "Skipped, owned by another user: ";
inline constexpr const char* kSelectFoldersStatus = "Please select folders to monitor";
inline constexpr const char* kSelectFoldersBalloon = "Please select folders to monitor!";
inline constexpr const char* kProcessingQueue = "Processing cue...";
inline constexpr const char* kQueueCompleteStatus = "Cue processing complete.";
inline constexpr const char* kQueueCompleteBalloon = "Queue processing complete";
inline constexpr const char* kWaitingForCloneRun = "Waiting for Clone thread to finish...";
inline constexpr const char* kStartingScan = "Starting folder scan...";
inline constexpr const char* kScanComplete = "Folder scan complete";
inline constexpr const char* kScanAborted = "Folder scan aborted.";
inline constexpr const char* kOverflow = "Too many changes at once: scanning the watched folders.";
// A watched folder whose drive went away, and the same folder watched again (and scanned)
// once a drive is mounted there again; each followed by the folder.
inline constexpr const char* kWatchedFolderGone = "Watched folder is gone: ";
inline constexpr const char* kWatchedFolderBack = "Watched folder is back: ";
// The folders that could not be watched are all watched now.
inline constexpr const char* kEveryFolderWatched = "Every folder is watched again.";
inline constexpr const char* kMonitorPaused = "Monitor paused !!";
inline constexpr const char* kMonitorActive = "Monitor active";
inline constexpr const char* kIdle = "Idle";
inline constexpr const char* kCopying = "Copying files...";
// While a restore writes files back; the copies wait for its end.
inline constexpr const char* kRestoring = "Restoring files...";
inline constexpr const char* kFilesInQueueInvitation = " files in queue - click here to start cloning";
inline constexpr const char* kStopOperationsQuestion = "Stop current operations?";
// Said under the question, so that the answer is plain: Yes ends the program.
inline constexpr const char* kStopOperationsConsequence =
    "If you answer Yes, Replivo exits, and changes to your files are no longer copied until it starts again.";
// A run the user paused, with the count of files that wait between the two parts.
inline constexpr const char* kPausedBefore = "Paused: ";
inline constexpr const char* kPausedAfter = " files wait. Click \"Clone now\" to go on.";
inline constexpr const char* kPausedAfterOne = " file waits. Click \"Clone now\" to go on.";
inline constexpr const char* kCopyingPaused = "Copying paused";
// Under the storage box while the folder in effect has gone (an unplugged drive, say).
inline constexpr const char* kStorageFolderNotAvailable = "Folder not available. Copying resumes when it is back.";
// Two sources that a storage drive ignoring letter case would hold as one file: neither is
// copied over the other.
inline std::string CaseTwinsNotCopied(const std::string& path, const std::string& twin) {
  return "Not copied, \"" + path + "\" and \"" + twin +
         "\" would be one file on the storage drive: the storage drive does not tell letter case apart";
}
inline std::string TooLargeNotCopied(const std::string& path, std::int64_t limitBytes) {
  return "Not copied, larger than the size limit of " + std::to_string(limitBytes / (1024 * 1024)) + " MB: " + path;
}
// The safety line: whether every change is safe, in the window, the tray's tooltip, the log
// and `--status`.
inline constexpr const char* kSafetyAllBackedUp = "All changes backed up";
inline constexpr const char* kSafetyChangeWaits = "change waits";
inline constexpr const char* kSafetyChangesWait = "changes wait";
inline constexpr const char* kSafetySince = " since ";
inline constexpr const char* kSafetyStorageFull = "storage drive full";
inline constexpr const char* kSafetyStorageMissing = "storage folder not found";
inline constexpr const char* kSafetyNoStorage = "no storage folder chosen";
inline constexpr const char* kSafetyNotWatching = "Not watching ";
inline constexpr const char* kSafetyFolder = "folder";
inline constexpr const char* kSafetyFolders = "folders";
inline constexpr const char* kSafetyPaused = "Paused";
inline constexpr const char* kTipsQuestion = "Do you want to see some quick tips?";

}  // namespace replivo::texts
