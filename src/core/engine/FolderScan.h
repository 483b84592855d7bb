#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ActivitySink.h"
#include "engine/ChangeMarks.h"
#include "engine/CloneOptions.h"
#include "engine/EngineState.h"
#include "platform/FolderBelow.h"
#include "platform/FolderReader.h"

namespace replivo {

// How a scan stands after a step.
enum class ScanStep {
  More,     // entries are left: step again
  Done,     // every listed folder was walked
  Stopped,  // a stop was asked for, or the program is closing
};

// A scan of the folders on the engine's scan list, walked in bounded steps so that the
// thread running it can notice a stop between them. In each folder the files come first
// (queued when changed since their copy, or all of them when the options say so), then
// the subfolders in the order the file system gave them; folders whose names begin with
// "." and the program's own folders, the storage folder and the data folder (each known by
// its identity), are not entered. A folder leaves the scan list once walked, also when a
// stop cut it short.
//
// With the storage folder there, each folder walked is also set against the mirror folder
// that stands for it: what the mirror holds and the folder no longer has was deleted or
// moved away unseen, and is recorded as deleted at the moment the folder was read, unless
// its deletion was recorded already (engine/MirrorDeletions.h).
class FolderScan {
 public:
  // dataFolder: where the program keeps its own files; "" for none.
  FolderScan(EngineState& state, ChangeMarks& index, const SharedCloneOptions& options, ActivitySink& activity,
             std::string dataFolder = {});
  ~FolderScan();

  // Reads at most this many folder entries.
  ScanStep Step(std::size_t entryBudget);

 private:
  struct OpenFolder;
  bool StopAsked() const;
  // Starts the walk of the first listed folder; false when the scan list is empty.
  bool StartNextListedFolder();
  // mirror: the mirror folder that stands for it; null when there is none, or when
  // deletions are not looked for.
  // relative: its path below its listed folder, as OpenFolder holds it.
  void EnterFolder(std::string folder, std::unique_ptr<platform::FolderBelow> mirror, std::string relative);
  // The exclusions of the listed folder that holds the scan list's folder; false when
  // that folder is excluded itself, and so not walked.
  bool StartExclusionsFor(const std::string& folder);
  bool Excluded(const OpenFolder& folder, const std::string& name, bool isFolder) const;
  // The folder's path ends with a separator.
  std::unique_ptr<platform::FolderBelow> OpenMirrorOf(const std::string& folder) const;
  // Once the folder in hand has been read to its end.
  void RecordWhatIsGone(OpenFolder& folder);
  bool IsFolderToEnter(const OpenFolder& folder, const platform::FolderEntry& entry) const;
  bool IsOwnFolder(const platform::FolderIdentity& folder) const;
  void QueueWaitingFiles();

  EngineState& state_;
  ChangeMarks& index_;
  StorageFolderId storageFolderId_ = 0;
  // The storage folder is there, fit to be written to: the mirror is set against the walk.
  bool looksForDeletions_ = false;
  const SharedCloneOptions& options_;
  ActivitySink& activity_;
  CloneOptions folderOptions_;  // as they were when the listed folder's walk began
  const ListedFolderExclusions* exclusions_ = nullptr;  // in folderOptions_, for the folder walked
  std::string scanRootRelative_;
  std::string dataFolder_;
  // The storage folder and the data folder, as they were when the listed folder's walk began.
  std::vector<std::string> ownFolderPaths_;
  std::vector<platform::FolderIdentity> ownFolders_;
  std::vector<std::unique_ptr<OpenFolder>> open_;  // the walk's path, innermost last
  std::vector<FileToQueue> waiting_;               // queued together at the end of a step
};

}  // namespace replivo
