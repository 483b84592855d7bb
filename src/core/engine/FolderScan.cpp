#include "engine/FolderScan.h"

#include <algorithm>

#include "engine/DeletionRecord.h"
#include "engine/MirrorDeletions.h"
#include "engine/PathMapping.h"
#include "platform/FileSystem.h"
#include "platform/common/HistoryRecord.h"
#include "platform/common/VersionNames.h"

namespace replivo {

namespace {

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && kNativePathRules.folderSeparators.find(folder.back()) == std::string_view::npos) {
    folder += kNativePathRules.separator;
  }
  return folder;
}

// The folders below the storage folder that stand for the source folder (its path ending
// with a separator); nothing when it maps to no place inside it.
std::optional<std::vector<std::string>> MirrorFoldersOf(const std::string& folder) {
  const StorageMapping mapping = MapToStorage("", folder + "x");
  if (mapping.refused) return std::nullopt;
  std::vector<std::string> names;
  for (const std::string& name : mapping.folders) {
    if (!name.empty() && name != ".") names.push_back(name);
  }
  return names;
}

}  // namespace

// A folder being walked: its reader while files are read, then its subfolders one by one.
struct FolderScan::OpenFolder {
  std::string path;  // ends with a separator
  // Its path below its listed folder, as the exclusions take it: "" for the listed folder,
  // otherwise ending with "/".
  std::string relative;
  std::unique_ptr<platform::FolderReader> reader;
  std::vector<std::string> subfolders;
  std::size_t nextSubfolder = 0;
  // The mirror folder that stands for it, its names listed before the folder was read, and
  // the folder's own names as read, while the mirror holds any.
  std::unique_ptr<platform::FolderBelow> mirror;
  std::vector<std::string> mirrorNames;
  std::vector<std::string> names;
  std::int64_t readFromNs = 0;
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
  const StorageFolderInUse storage = index_.FindStorageFolder(folderOptions_.storageFolder);
  storageFolderId_ = storage.id;
  looksForDeletions_ = storage.present && folderOptions_.storageRefusal.empty();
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
  if (!StartExclusionsFor(*folder)) return true;
  const std::string path = WithSeparator(*folder);
  EnterFolder(path, looksForDeletions_ && !path.empty() ? OpenMirrorOf(path) : nullptr, scanRootRelative_);
  return true;
}

bool FolderScan::StartExclusionsFor(const std::string& folder) {
  exclusions_ = nullptr;
  scanRootRelative_.clear();
  if (!folderOptions_.exclusions) return true;
  // A folder a change report put on the list may lie anywhere below its listed folder: the
  // folders on its way are judged as a whole once, its entries one by one.
  exclusions_ = folderOptions_.exclusions->FolderOf(folder);
  if (exclusions_ == nullptr) return true;
  const std::optional<std::string> relative = exclusions_->RelativePathOf(folder);
  if (!relative || exclusions_->Decide(*relative, true).excluded) return false;
  if (!relative->empty()) scanRootRelative_ = *relative + "/";
  return true;
}

bool FolderScan::Excluded(const OpenFolder& folder, const std::string& name, bool isFolder) const {
  return exclusions_ != nullptr && exclusions_->DecideEntry(folder.relative + name, isFolder).excluded;
}

std::unique_ptr<platform::FolderBelow> FolderScan::OpenMirrorOf(const std::string& folder) const {
  const std::optional<std::vector<std::string>> names = MirrorFoldersOf(folder);
  if (!names) return nullptr;
  std::string ignored;
  return platform::FolderBelow::Open(folderOptions_.storageFolder, *names, false, ignored);
}

void FolderScan::EnterFolder(std::string folder, std::unique_ptr<platform::FolderBelow> mirror, std::string relative) {
  // An empty line of the folder list would otherwise name the root folder.
  if (folder.empty()) return;
  folder = WithSeparator(std::move(folder));
  state_.SetCurrentScanFolder(folder);
  for (const std::string& own : ownFolderPaths_) {
    if (IsInsideFolder(folder, own)) return;
  }
  auto open = std::make_unique<OpenFolder>();
  open->path = std::move(folder);
  open->relative = std::move(relative);
  if (mirror) {
    // Listed before the folder is read: a copy placed meanwhile, of a file made after the
    // reading passed it, is not taken for a file that is gone.
    open->mirrorNames = mirror->Names();
    open->mirror = std::move(mirror);
    open->readFromNs = platform::HistoryNowNs();
  }
  open->reader = std::make_unique<platform::FolderReader>(open->path);
  if (open->reader->PathTooLong()) {
    // Nothing below it can ever be read or copied: the user is told rather than left to
    // believe it is backed up.
    activity_.Log("Not scanned, the path is too long: " + open->path);
    return;
  }
  open_.push_back(std::move(open));
}

bool FolderScan::IsFolderToEnter(const OpenFolder& folder, const platform::FolderEntry& entry) const {
  // Hidden folders (".git", ".ssh", ".config") are the user's as much as the rest: a repository
  // copied only for what changed while watched is a repository that cannot be used. What is
  // not worth keeping is the exclusions' to say.
  return !IsOwnFolder({entry.device, entry.stamp.inode}) && !Excluded(folder, entry.name, true);
}

bool FolderScan::IsOwnFolder(const platform::FolderIdentity& folder) const {
  return std::find(ownFolders_.begin(), ownFolders_.end(), folder) != ownFolders_.end();
}

void FolderScan::RecordWhatIsGone(OpenFolder& folder) {
  std::vector<std::string> mirrorNames = std::move(folder.mirrorNames);
  std::vector<std::string> names = std::move(folder.names);
  // Only a folder read whole tells what it no longer holds. One found empty is left alone
  // too: a mount point whose drive is not there looks just like it, and the watch reports
  // the deletions of a folder emptied while it runs.
  if (mirrorNames.empty() || names.empty() || !folder.reader->ReadWhole()) return;
  std::vector<std::string> gone = NamesGoneFromSource(mirrorNames, std::move(names));
  if (gone.empty()) return;
  const std::optional<std::vector<std::string>> mirrorFolders = MirrorFoldersOf(folder.path);
  if (!mirrorFolders) return;
  std::vector<std::string> versionsFolders{std::string(platform::kVersionsFolderName)};
  versionsFolders.insert(versionsFolders.end(), mirrorFolders->begin(), mirrorFolders->end());
  std::string ignored;
  const std::unique_ptr<platform::FolderBelow> versions =
      platform::FolderBelow::Open(folderOptions_.storageFolder, versionsFolders, false, ignored);
  std::vector<std::string> paths;
  for (const std::string& name : UnrecordedDeletions(versions.get(), gone)) paths.push_back(folder.path + name);
  if (paths.empty()) return;
  if (const std::string failure = RecordDeletions(folderOptions_.storageFolder, paths, folder.readFromNs);
      !failure.empty()) {
    activity_.Log(failure);
  }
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
        if (!folder.mirrorNames.empty()) folder.names.push_back(entry.name);
        if (entry.isFile) {
          if (Excluded(folder, entry.name, false)) continue;
          std::string path = folder.path + entry.name;
          if (!folderOptions_.changedOnly || index_.IsMarked(storageFolderId_, path, entry.stamp)) {
            waiting_.push_back({std::move(path), entry.stamp.size});
          }
        } else if (entry.isFolder && IsFolderToEnter(folder, entry)) {
          folder.subfolders.push_back(entry.name);
        }
        continue;
      }
      RecordWhatIsGone(folder);
      folder.reader.reset();
    }
    if (folder.nextSubfolder < folder.subfolders.size()) {
      const std::string& name = folder.subfolders[folder.nextSubfolder++];
      std::unique_ptr<platform::FolderBelow> mirror;
      if (folder.mirror) {
        std::string ignored;
        mirror = folder.mirror->OpenChild(name, false, ignored);
      }
      EnterFolder(folder.path + name, std::move(mirror), folder.relative + name + "/");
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
