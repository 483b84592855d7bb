#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/CopyOwners.h"
#include "engine/StorageCatalog.h"

namespace replivo {

struct RestoreRequest {
  // Files and folders, as source paths; a folder brings back every file below it.
  std::vector<std::string> sourcePaths;
  // Each file as it was at this time; nothing for the newest state the storage folder holds.
  std::optional<std::int64_t> atNs;
  // "" to put each file back at its own path; otherwise the folder the user picked, which
  // receives each selected file or folder under its own name.
  std::string destinationFolder;
  // When the user was shown what is at the destination: a file there changed since is
  // only replaced when the user agrees.
  std::int64_t shownAtNs = 0;
};

// The folders below the storage folder that hold a source folder's copies, shared by the
// files of that folder.
using MirrorFolders = std::shared_ptr<const std::vector<std::string>>;

// Why a file the selection holds is not written.
enum class PlanSkip {
  None,
  // The storage folder held no state of it at the time: it did not exist yet, or had been
  // deleted or moved away.
  NoStateThen,
};

// One file the selection holds and where it goes: below `root`, the folders, then the name.
//
// What the plan cannot know, the run looks at as it writes, each from the file it opens:
// whether the stored file is the user's (only that look is safe from a file swapped in
// meanwhile), whether what is at the destination holds the same bytes already (then it
// stays), and whether it changed after the user was shown it (then the user is asked).
struct PlannedFile {
  std::string sourcePath;  // where the file was backed up from
  std::string destinationPath;
  // The state to bring back; none when the file is skipped.
  std::optional<StoredVersion> state;
  PlanSkip skip = PlanSkip::None;
  // In place only: what is at the place is first kept as a version, unless it holds the
  // bytes of the storage folder's newest state, which is then currentCopy.
  bool keepsWhatIsThere = false;
  std::optional<StoredVersion> currentCopy;
  // Where its states are kept: the mirror folders of its source folder, then the file's
  // name (its copy), or the versions folder, those folders, the name and the version's
  // name. Null when the source path maps to no place inside the storage folder.
  MirrorFolders mirrorFolders;
  std::string root;
  std::vector<std::string> folders;
  std::string fileName;
  // Which of the selected paths it comes from, and whether from below a selected folder.
  std::size_t selection = 0;
  bool belowSelectedFolder = false;

  bool Written() const { return state.has_value(); }
};

// What a restore of the request would do, from one read of what the storage folder holds
// and nothing written: each file of the selection, in the order the files are written
// (those of one folder one after the other, so that what their folder decides is worked
// out once), with its place at the destination and the state it gets, or why it is
// skipped. Made once and shown as the count the user is asked about; the run that follows
// writes this plan, not a new reading.
class RestorePlan {
 public:
  static RestorePlan Make(const StorageCatalog& catalog, const RestoreRequest& request);

  const RestoreRequest& Request() const { return request_; }
  bool InPlace() const { return request_.destinationFolder.empty(); }
  const std::string& StorageFolder() const { return storageFolder_; }
  // Whose files in the storage folder are the user's, as they were when it was made.
  const CopyOwners& Owners() const { return owners_; }
  // Every file of the selection, those skipped among them.
  const std::vector<PlannedFile>& Files() const { return files_; }
  // How many files it writes: the count the user is asked about.
  std::size_t Size() const { return written_; }

 private:
  RestorePlan(const StorageCatalog& catalog, RestoreRequest request);
  void Add(const StoredFile& file, MirrorFolders mirrorFolders, std::vector<std::string> folders, std::string root,
           std::size_t selection, bool belowSelectedFolder);

  RestoreRequest request_;
  std::string storageFolder_;
  CopyOwners owners_;
  std::vector<PlannedFile> files_;
  std::size_t written_ = 0;
};

}  // namespace replivo
