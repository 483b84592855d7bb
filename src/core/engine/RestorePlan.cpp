/*
 * Turns selected source paths into a flat list of planned files. Make looks up each path as a file
 * and then as a folder, works out the root, the folders below it and the mirror folders, and hands
 * them to Add. Add picks the state to bring back and joins the destination path. An empty
 * destinationFolder switches both to restoring in place.
 */
#include "engine/RestorePlan.h"

#include <utility>

#include "engine/PathMapping.h"
#include "platform/DataFolder.h"

namespace replivo {
namespace {

std::string WithoutTrailingSeparators(std::string path) {
  // Stops at one character, so "/" stays a root while "/a/b//" becomes "/a/b".
  while (path.size() > 1 && kNativePathRules.folderSeparators.find(path.back()) != std::string_view::npos) {
    path.pop_back();
  }
  return path;
}

// The names of the folders from `folder` down to the file's folder.
std::vector<std::string> FoldersBetween(const std::string& folder, const std::string& path) {
  // Cuts by length alone, so path must start with folder: "/a" and "/a/b/c" give b and c, and
  // equal paths give no names.
  std::string below = path.substr(folder.size());
  while (!below.empty() && kNativePathRules.folderSeparators.find(below.front()) != std::string_view::npos) {
    below.erase(0, 1);
  }
  below.push_back(kNativePathRules.separator);
  std::vector<std::string> names = SplitPath(below);
  std::erase_if(names, [](const std::string& name) { return name.empty() || name == "."; });
  return names;
}

std::string PathOf(const std::string& root, const std::vector<std::string>& folders, const std::string& name) {
  std::string path = root;
  for (const std::string& folder : folders) path = platform::JoinPath(path, folder);
  return platform::JoinPath(path, name);
}

// The folders below the storage folder that a source path's mapping names; null when it
// maps to no place inside it.
MirrorFolders MirrorFoldersOfPath(const std::string& sourcePath) {
  const StorageMapping mapping = MapToStorage("", sourcePath);
  if (mapping.refused) return nullptr;
  auto folders = std::make_shared<std::vector<std::string>>();
  // An empty result is still a valid place, directly in the storage folder, unlike null.
  for (const std::string& folder : mapping.folders) {
    if (!folder.empty() && folder != ".") folders->push_back(folder);
  }
  return folders;
}

// The state to bring back: as at the time asked, or the newest.
const StoredVersion* StateToRestore(const StoredFile& file, const RestoreRequest& request) {
  // Relies on versions being ordered newest first.
  if (!request.atNs) return file.versions.empty() ? nullptr : &file.versions.front();
  return VersionAt(file, *request.atNs);
}

}  // namespace

RestorePlan::RestorePlan(const StorageCatalog& catalog, RestoreRequest request)
    : request_(std::move(request)), storageFolder_(catalog.StorageFolder()), owners_(catalog.Owners()) {}

RestorePlan RestorePlan::Make(const StorageCatalog& catalog, const RestoreRequest& request) {
  RestorePlan plan(catalog, request);
  const bool inPlace = plan.InPlace();
  for (std::size_t selection = 0; selection < request.sourcePaths.size(); ++selection) {
    const std::string selectedPath = WithoutTrailingSeparators(request.sourcePaths[selection]);
    const std::string selectedName = FileNameOf(selectedPath);
    // The folder search below runs even when this finds a file, so a path held as both brings back
    // both.
    if (auto file = catalog.FindFile(selectedPath)) {
      plan.Add(*file, MirrorFoldersOfPath(selectedPath), {},
               inPlace ? platform::ParentFolderOf(selectedPath) : request.destinationFolder, selection, false);
    }
    std::string folder;
    MirrorFolders mirrorFolders;
    std::vector<std::string> folders;
    catalog.ForEachFileBelow(
        selectedPath,
        [&](const StoredFile& file) {
          const std::string parent = platform::ParentFolderOf(file.sourcePath);
          // Worked out again only when the parent changes. Files arriving in another order would
          // cost time, not correctness.
          if (!mirrorFolders || parent != folder) {
            folder = parent;
            mirrorFolders = MirrorFoldersOfPath(file.sourcePath);
            folders = FoldersBetween(selectedPath, parent);
            // With "/a/b" selected and "/r" picked, "/a/b/c/x" goes to "/r/b/c/x". In place the
            // root is "/a/b" itself and folders holds only c.
            if (!inPlace) folders.insert(folders.begin(), selectedName);
          }
          // The names the catalog lists take the mapping of their folder, but for a file with
          // no folder above it, whose own name decides whether it maps into the storage folder.
          MirrorFolders own =
              mirrorFolders && !mirrorFolders->empty() ? mirrorFolders : MirrorFoldersOfPath(file.sourcePath);
          plan.Add(file, std::move(own), folders, inPlace ? selectedPath : request.destinationFolder, selection,
                   !inPlace);
          return true;
        },
        StateDetail::PlacesOnly);
  }
  return plan;
}

void RestorePlan::Add(const StoredFile& file, MirrorFolders mirrorFolders, std::vector<std::string> folders,
                      std::string root, std::size_t selection, bool belowSelectedFolder) {
  PlannedFile planned;
  planned.sourcePath = file.sourcePath;
  // A file without a state is still listed, but not counted in written_.
  if (const StoredVersion* state = StateToRestore(file, request_)) {
    planned.state = *state;
    ++written_;
  } else {
    planned.skip = PlanSkip::NoStateThen;
  }
  planned.keepsWhatIsThere = InPlace();
  // Taken from the newest state even when an older one is restored, and left unset when the newest
  // is not a current copy.
  if (InPlace() && !file.versions.empty() && file.versions.front().isCurrentCopy) {
    planned.currentCopy = file.versions.front();
  }
  planned.mirrorFolders = std::move(mirrorFolders);
  planned.root = std::move(root);
  planned.folders = std::move(folders);
  planned.fileName = FileNameOf(file.sourcePath);
  // Built from the planned fields because the parameters have been moved from.
  planned.destinationPath = PathOf(planned.root, planned.folders, planned.fileName);
  planned.selection = selection;
  planned.belowSelectedFolder = belowSelectedFolder;
  files_.push_back(std::move(planned));
}

}  // namespace replivo
