#include "engine/FolderScan.h"

#include <algorithm>

#include "engine/PathMapping.h"
#include "platform/FileSystem.h"

namespace replivo {

// A folder being walked: its reader while files are read, then its subfolders one by one.
struct FolderScan::OpenFolder {
  std::string path;  // ends with a separator
  std::unique_ptr<platform::FolderReader> reader;
  std::vector<std::string> subfolders;
  std::size_t nextSubfolder = 0;
};

FolderScan::FolderScan(EngineState& state, ChangeMarks& index, const SharedCloneOptions& options, ActivitySink& activity,
                       std::string dataFolder)
    : state_(state), index_(index), options_(options), activity_(activity), dataFolder_(std::move(dataFolder)) {}

FolderScan::~FolderScan() = default;

bool FolderScan::StopAsked() const { return state_.StopScan || state_.Closing; }

bool FolderScan::StartNextListedFolder() {
  const std::optional<std::string> folder = state_.FirstScanFolder();
  if (!folder) return false;
  folderOptions_ = options_.Get();
  // The records of the folder the copies go to now say which files it has copies of.
  storageFolderId_ = index_.FindStorageFolder(folderOptions_.storageFolder).id;
  ownFolderPaths_.clear();
  ownFolders_.clear();
  for (const std::string& own : {folderOptions_.storageFolder, dataFolder_}) {
    if (!platform::IsAbsolutePath(own)) continue;
    ownFolderPaths_.push_back(own);
    if (const std::optional<platform::FolderIdentity> identity = platform::IdentityOfFolder(own)) {
      ownFolders_.push_back(*identity);
    }
  }
  // The program's own folders, under any spelling of their paths, are never walked: their
  // subfolders are known by identity as they come up, the listed folder is looked at here.
  const std::optional<platform::FolderIdentity> listed = platform::IdentityOfFolder(*folder);
  if (listed && IsOwnFolder(*listed)) return true;
  EnterFolder(*folder);
  return true;
}

void FolderScan::EnterFolder(std::string folder) {
  // An empty line of the folder list would otherwise name the root folder.
  if (folder.empty()) return;
  if (kNativePathRules.folderSeparators.find(folder.back()) == std::string_view::npos) {
    folder += kNativePathRules.separator;
  }
  state_.SetCurrentScanFolder(folder);
  for (const std::string& own : ownFolderPaths_) {
    if (IsInsideFolder(folder, own)) return;
  }
  auto open = std::make_unique<OpenFolder>();
  open->path = std::move(folder);
  open->reader = std::make_unique<platform::FolderReader>(open->path);
  if (open->reader->PathTooLong()) {
    // Nothing below it can ever be read or copied: the user is told rather than left to
    // believe it is backed up.
    activity_.Log("Not scanned, the path is too long: " + open->path);
    return;
  }
  open_.push_back(std::move(open));
}

bool FolderScan::IsFolderToEnter(const platform::FolderEntry& entry) const {
  // Folders whose names begin with "." hold a program's own data, not the user's files.
  if (entry.name.front() == '.') return false;
  return !IsOwnFolder({entry.device, entry.stamp.inode});
}

bool FolderScan::IsOwnFolder(const platform::FolderIdentity& folder) const {
  return std::find(ownFolders_.begin(), ownFolders_.end(), folder) != ownFolders_.end();
}

void FolderScan::QueueWaitingFiles() {
  if (waiting_.empty()) return;
  state_.EnqueueAll(waiting_, activity_);
  waiting_.clear();
}

ScanStep FolderScan::Step(std::size_t entryBudget) {
  std::size_t entries = 0;
  while (entries < entryBudget) {
    if (StopAsked()) break;
    if (open_.empty()) {
      if (!StartNextListedFolder()) break;
      if (open_.empty()) state_.RemoveFirstScanFolder();  // nothing to walk in it
      continue;
    }
    OpenFolder& folder = *open_.back();
    if (folder.reader) {
      platform::FolderEntry entry;
      if (folder.reader->Next(entry)) {
        ++entries;
        if (entry.isFile) {
          std::string path = folder.path + entry.name;
          if (!folderOptions_.changedOnly || index_.IsMarked(storageFolderId_, path, entry.stamp)) {
            waiting_.push_back({std::move(path), entry.stamp.size});
          }
        } else if (entry.isFolder && IsFolderToEnter(entry)) {
          folder.subfolders.push_back(entry.name);
        }
        continue;
      }
      folder.reader.reset();
    }
    if (folder.nextSubfolder < folder.subfolders.size()) {
      EnterFolder(folder.path + folder.subfolders[folder.nextSubfolder++]);
      continue;
    }
    open_.pop_back();
    if (open_.empty()) state_.RemoveFirstScanFolder();
  }
  QueueWaitingFiles();
  if (StopAsked()) {
    // The folder in hand goes also when its walk was cut short.
    if (!open_.empty()) {
      open_.clear();
      state_.RemoveFirstScanFolder();
    }
    return ScanStep::Stopped;
  }
  return open_.empty() && state_.ScanListEmpty() ? ScanStep::Done : ScanStep::More;
}

}  // namespace replivo
