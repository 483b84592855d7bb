#include "engine/ExcludedCopies.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "engine/ChildPath.h"
#include "engine/PathMapping.h"
#include "platform/DataFolder.h"
#include "platform/FolderBelow.h"
#include "platform/common/VersionNames.h"

namespace replivo {
namespace {

using platform::BelowEntry;
using platform::EntryKind;
using platform::FolderBelow;

using Names = std::vector<std::string>;  // folders below the storage folder, one name each

// The program's own entries (the versions folder, the marker, copies being written) are
// no copies of the user's files, as the catalog reads them.
constexpr std::string_view kInternalPrefix = ".replivo-";

bool IsStoredName(const std::string& name) { return platform::IsPlainName(name) && !name.starts_with(kInternalPrefix); }

bool IsVersionFile(const BelowEntry& entry) {
  return entry.kind == EntryKind::File && platform::ParseVersionFileName(entry.name).has_value();
}

// The names of the source path's copy below the storage folder: its folders and its own
// name; nothing when it maps to no place inside the storage folder, or to one of the
// program's own.
std::optional<Names> MirrorNamesOf(const std::string& sourcePath) {
  const StorageMapping mapping = MapToStorage("", sourcePath);
  if (mapping.refused) return std::nullopt;
  Names names;
  for (const std::string& folder : mapping.folders) {
    if (!folder.empty() && folder != ".") names.push_back(folder);
  }
  if (!mapping.fileName.empty()) names.push_back(mapping.fileName);
  for (const std::string& name : names) {
    if (!IsStoredName(name)) return std::nullopt;
  }
  return names;
}

Names VersionsNamesOf(const Names& mirrorNames) {
  Names names{std::string(platform::kVersionsFolderName)};
  names.insert(names.end(), mirrorNames.begin(), mirrorNames.end());
  return names;
}

std::unique_ptr<FolderBelow> OpenIfThere(const std::string& storage, const Names& names) {
  std::string ignored;
  return FolderBelow::Open(storage, names, false, ignored);
}

std::unique_ptr<FolderBelow> OpenChildIfThere(const FolderBelow* folder, const std::string& name) {
  if (folder == nullptr) return nullptr;
  std::string ignored;
  return folder->OpenChild(name, false, ignored);
}

// The mirror names of every listed folder: what lies there is judged by that folder's own
// rules, whatever the rules of a folder around it say.
std::set<Names> ListedFolderNames(const FolderExclusions& exclusions) {
  std::set<Names> listed;
  for (const ListedFolderExclusions& folder : exclusions.Folders()) {
    if (std::optional<Names> names = MirrorNamesOf(folder.ListedFolder())) listed.insert(std::move(*names));
  }
  return listed;
}

std::string KeyOf(const Names& names) {
  std::string key;
  for (const std::string& name : names) key += '/' + name;
  return key;
}

// The two trees a path's stored states lie in.
enum class Tree { Mirror, Versions };

// What a sweep found or removed: the files whose copy or versions it met, by their mirror
// names, and the bytes of those copies and versions (a history record or a copy being
// written goes too, uncounted).
struct Sweep {
  bool remove = false;
  const std::set<Names>* spared = nullptr;
  std::set<std::string> files;
  std::int64_t bytes = 0;
  std::vector<std::string> failures;

  void Fail(const FolderBelow& folder, const std::string& name, const std::string& errorText) {
    failures.push_back("Cannot remove \"" + platform::JoinPath(folder.Path(), name) + "\". " + errorText);
  }

  // A file of the tree at the folder's names: a copy in the mirror stands for itself, a
  // version for the file its folder is named after.
  void Count(Tree tree, Names& names, const BelowEntry& entry) {
    if (entry.kind != EntryKind::File) return;
    if (tree == Tree::Mirror) {
      if (entry.name.starts_with(kInternalPrefix)) return;
      names.push_back(entry.name);
      files.insert(KeyOf(names));
      names.pop_back();
    } else if (IsVersionFile(entry)) {
      files.insert(KeyOf(names));
    } else {
      return;
    }
    bytes += entry.size;
  }
};

// Everything in the folder at these names (as the mirror names them), depth first: counted,
// and removed when the sweep removes; a spared listed folder is left with what holds it.
// keepOwnVersions: the versions of the file the folder is named after stay (only the
// folder of that name is excluded). True when nothing stays in it.
bool SweepFolder(const FolderBelow& folder, Names& names, Tree tree, bool keepOwnVersions, Sweep& sweep) {
  bool kept = false;
  for (const BelowEntry& entry : folder.List()) {
    if (entry.kind == EntryKind::Folder) {
      names.push_back(entry.name);
      bool emptied = false;
      if (sweep.spared->count(names) == 0) {
        std::string errorText;
        if (const std::unique_ptr<FolderBelow> child = folder.OpenChild(entry.name, false, errorText)) {
          emptied = SweepFolder(*child, names, tree, false, sweep);
        } else if (sweep.remove) {
          sweep.Fail(folder, entry.name, errorText);
        }
        if (emptied && sweep.remove && !folder.RemoveFolder(entry.name, errorText)) {
          sweep.Fail(folder, entry.name, errorText);
          emptied = false;
        }
      }
      names.pop_back();
      kept = kept || !emptied;
      continue;
    }
    if (keepOwnVersions && IsVersionFile(entry)) {
      kept = true;
      continue;
    }
    std::string errorText;
    // A link goes itself: what it leads to is never looked at.
    if (sweep.remove && !folder.RemoveEntry(entry.name, errorText)) {
      sweep.Fail(folder, entry.name, errorText);
      kept = true;
      continue;
    }
    sweep.Count(tree, names, entry);
  }
  return !kept;
}

// The versions of the file in its own folder of the versions folder; the folder goes too
// when nothing else is in it.
void SweepOwnVersions(const FolderBelow& parent, const std::string& name, Names& names, Sweep& sweep) {
  const std::unique_ptr<FolderBelow> own = OpenChildIfThere(&parent, name);
  if (!own) return;
  for (const BelowEntry& entry : own->List()) {
    if (!IsVersionFile(entry)) continue;
    std::string errorText;
    if (sweep.remove && !own->RemoveEntry(entry.name, errorText)) {
      sweep.Fail(*own, entry.name, errorText);
      continue;
    }
    sweep.Count(Tree::Versions, names, entry);
  }
  // It also stands for a folder of the file's name while that holds anything.
  if (sweep.remove) parent.RemoveEmptyFolder(name);
}

// What one tree holds of the excluded path named `name` in `parent`.
void SweepPath(const FolderBelow* parent, const std::string& name, Names& names, Tree tree, bool isFolder, Sweep& sweep) {
  if (parent == nullptr) return;
  const std::optional<BelowEntry> entry = parent->LookUp(name);
  if (!entry) return;
  if (!isFolder) {
    if (tree == Tree::Versions) {
      if (entry->kind == EntryKind::Folder) SweepOwnVersions(*parent, name, names, sweep);
      return;
    }
    if (entry->kind != EntryKind::File) return;
    std::string errorText;
    if (sweep.remove && !parent->RemoveEntry(name, errorText)) {
      sweep.Fail(*parent, name, errorText);
      return;
    }
    names.pop_back();
    sweep.Count(tree, names, *entry);
    names.push_back(name);
    return;
  }
  if (entry->kind != EntryKind::Folder) return;
  std::string errorText;
  const std::unique_ptr<FolderBelow> folder = parent->OpenChild(name, false, errorText);
  if (!folder) {
    if (sweep.remove) sweep.Fail(*parent, name, errorText);
    return;
  }
  // In the versions folder, the folder of that name also holds the versions of a file of
  // that name, which the list may still back up.
  const bool emptied = SweepFolder(*folder, names, tree, tree == Tree::Versions, sweep);
  if (emptied && sweep.remove && !parent->RemoveFolder(name, errorText)) sweep.Fail(*parent, name, errorText);
}

// Both trees of the path whose copy is `names` below the storage folder.
Sweep SweepBothTrees(const std::string& storage, Names names, bool isFolder, bool remove, const std::set<Names>& spared) {
  Sweep sweep;
  sweep.remove = remove;
  sweep.spared = &spared;
  const std::string name = names.back();
  Names parentNames(names.begin(), names.end() - 1);
  SweepPath(OpenIfThere(storage, parentNames).get(), name, names, Tree::Mirror, isFolder, sweep);
  SweepPath(OpenIfThere(storage, VersionsNamesOf(parentNames)).get(), name, names, Tree::Versions, isFolder, sweep);
  return sweep;
}

// What the storage folder holds of one name of a folder: a copy of a file or a folder in
// the mirror, and in the versions folder a folder with the versions of a file of that
// name, or with the mirror's folders below a folder of that name, or both.
struct StoredName {
  bool file = false;
  bool folder = false;
};

std::map<std::string, StoredName> StoredNamesIn(const FolderBelow* mirror, const FolderBelow* versions) {
  std::map<std::string, StoredName> stored;
  if (mirror != nullptr) {
    for (const BelowEntry& entry : mirror->ListKinds()) {
      if (!IsStoredName(entry.name)) continue;
      if (entry.kind == EntryKind::File) stored[entry.name].file = true;
      if (entry.kind == EntryKind::Folder) stored[entry.name].folder = true;
    }
  }
  if (versions != nullptr) {
    for (const BelowEntry& entry : versions->ListKinds()) {
      if (entry.kind != EntryKind::Folder || !IsStoredName(entry.name)) continue;
      const std::unique_ptr<FolderBelow> own = OpenChildIfThere(versions, entry.name);
      if (!own) continue;
      for (const BelowEntry& inside : own->ListKinds()) {
        if (IsVersionFile(inside)) stored[entry.name].file = true;
        if (inside.kind == EntryKind::Folder && IsStoredName(inside.name)) stored[entry.name].folder = true;
      }
    }
  }
  return stored;
}

// Judges what one folder of a listed folder holds, as a scan judges its entries, and
// measures each excluded path found.
class Judge {
 public:
  Judge(const std::string& storage, const ListedFolderExclusions& listed, const std::set<Names>& spared,
        ExcludedCopies& found)
      : storage_(storage), listed_(listed), spared_(spared), found_(found) {}

  void Folder(const FolderBelow* mirror, const FolderBelow* versions, Names& names, const std::string& relative,
              const std::string& source) {
    for (const auto& [name, stored] : StoredNamesIn(mirror, versions)) {
      names.push_back(name);
      const std::string path = relative.empty() ? name : relative + "/" + name;
      if (stored.file && listed_.DecideEntry(path, false).excluded) Measure(names, ChildPath(source, name), false);
      // A listed folder inside this one is judged by its own rules.
      if (stored.folder && spared_.count(names) == 0) {
        if (listed_.DecideEntry(path, true).excluded) {
          Measure(names, ChildPath(source, name), true);
        } else {
          Folder(OpenChildIfThere(mirror, name).get(), OpenChildIfThere(versions, name).get(), names, path,
                 ChildPath(source, name));
        }
      }
      names.pop_back();
    }
  }

  void Measure(const Names& names, const std::string& source, bool isFolder) {
    const Sweep sweep = SweepBothTrees(storage_, names, isFolder, false, spared_);
    if (sweep.files.empty()) return;
    const auto files = static_cast<std::int64_t>(sweep.files.size());
    found_.paths.push_back({source, isFolder, files, sweep.bytes});
    found_.files += files;
    found_.bytes += sweep.bytes;
  }

 private:
  const std::string& storage_;
  const ListedFolderExclusions& listed_;
  const std::set<Names>& spared_;
  ExcludedCopies& found_;
};

}  // namespace

ExcludedCopies FindExcludedCopies(const std::string& storageFolder, const FolderExclusions& exclusions) {
  ExcludedCopies found;
  const std::set<Names> spared = ListedFolderNames(exclusions);
  for (const ListedFolderExclusions& listed : exclusions.Folders()) {
    std::optional<Names> names = MirrorNamesOf(listed.ListedFolder());
    if (!names) continue;
    Judge judge(storageFolder, listed, spared, found);
    if (listed.ListedFolderVerdict().excluded) {
      // Never the storage folder as a whole: the listed folder "/" maps onto it.
      if (!names->empty()) judge.Measure(*names, listed.ListedFolder(), true);
      continue;
    }
    const std::unique_ptr<FolderBelow> mirror = OpenIfThere(storageFolder, *names);
    const std::unique_ptr<FolderBelow> versions = OpenIfThere(storageFolder, VersionsNamesOf(*names));
    judge.Folder(mirror.get(), versions.get(), *names, "", listed.ListedFolder());
  }
  return found;
}

ExcludedCopiesRemoval RemoveExcludedCopies(const std::string& storageFolder, const ExcludedCopies& found,
                                           const FolderExclusions& exclusions) {
  ExcludedCopiesRemoval removal;
  const std::set<Names> spared = ListedFolderNames(exclusions);
  // What lies below another path goes first (a watched folder inside an excluded one), so
  // that the folder around it is empty by the time it is removed.
  std::vector<const ExcludedStoredPath*> deepestFirst;
  for (const ExcludedStoredPath& path : found.paths) deepestFirst.push_back(&path);
  std::sort(deepestFirst.begin(), deepestFirst.end(),
            [](const ExcludedStoredPath* a, const ExcludedStoredPath* b) { return a->sourcePath > b->sourcePath; });
  for (const ExcludedStoredPath* excluded : deepestFirst) {
    const ExcludedStoredPath& path = *excluded;
    // Taken back in since it was found: its copies are backed-up files again.
    if (!exclusions.Decide(path.sourcePath, path.isFolder).excluded) continue;
    const std::optional<Names> names = MirrorNamesOf(path.sourcePath);
    if (!names || names->empty()) continue;
    Sweep sweep = SweepBothTrees(storageFolder, *names, path.isFolder, true, spared);
    removal.files += static_cast<std::int64_t>(sweep.files.size());
    removal.bytes += sweep.bytes;
    for (std::string& failure : sweep.failures) removal.failures.push_back(std::move(failure));
  }
  return removal;
}

}  // namespace replivo
