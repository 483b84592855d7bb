#include "monitor/ChangeRouter.h"

#include <algorithm>

#include "engine/PathMapping.h"
#include "platform/StorageWriter.h"

namespace replivo {

bool ChangeRouter::InsideOwnFolder(const std::string& path) const {
  for (const std::string* own : {&storage_, &dataFolder_}) {
    if (platform::IsAbsolutePath(*own) && IsInsideFolder(path, *own)) return true;
  }
  return false;
}

namespace {

// A file the program writes under a temporary name and renames into place (a restore into a
// watched folder): what it becomes is reported, not the file on its way.
bool IsOwnTemporaryFile(const std::string& path) {
  return FileNameOf(path).starts_with(platform::kPartialCopyPrefix);
}

// The kinds whose first path was there before the change and may be gone after it.
bool NamesAFormerPath(TShellNotifyEvent kind) {
  return kind == neDelete || kind == neRmDir || kind == neRenameItem || kind == neRenameFolder;
}

FileChange WritingOf(const platform::WatchReport& report) {
  if (report.kind != neUpdateItem) return FileChange::None;
  return report.stillOpen ? FileChange::Written : FileChange::Closed;
}

// A file made empty is, all but always, a file its program is about to write (a recording,
// a download, a log): it waits for its first quiet moment or its close, as a write does,
// instead of being copied empty and then again. One made whole (moved in, linked) goes at
// once.
FileChange CreationOf(const platform::PathFacts& facts) {
  return facts.exists && !facts.isLink && facts.size == 0 ? FileChange::Written : FileChange::None;
}

}  // namespace

bool ChangeRouter::Excluded(const std::string& path, bool isFolder) const {
  return exclusions_ != nullptr && exclusions_->Excludes(path, isFolder);
}

void ChangeRouter::RoutePath(const std::string& path, RouteActions& actions, FileChange change, bool madeNow) const {
  if (InsideOwnFolder(path) || IsOwnTemporaryFile(path)) return;
  RouteWhatIsThere(path, lookUp_(path), actions, change, madeNow);
}

void ChangeRouter::RouteFormerPath(const std::string& path, RouteActions& actions) const {
  if (InsideOwnFolder(path) || IsOwnTemporaryFile(path)) return;
  const platform::PathFacts facts = lookUp_(path);
  // A link that leads nowhere is still something there.
  if (!facts.exists && !facts.isLink) {
    // What is gone cannot tell whether it was a folder: either form keeps it out. An
    // excluded path is not followed, its copy from before (if any) kept as it was.
    if (Excluded(path, false) || Excluded(path, true)) return;
    if (std::find(watched_.begin(), watched_.end(), path) == watched_.end()) actions.deletions.push_back(path);
    return;
  }
  RouteWhatIsThere(path, facts, actions);
}

void ChangeRouter::RouteWhatIsThere(const std::string& path, const platform::PathFacts& facts, RouteActions& actions,
                                    FileChange change, bool madeNow) const {
  if (Excluded(path, facts.isFolder && !facts.isLink)) return;
  if (facts.isFolder) {
    // Never through a link: what lies behind it may be anywhere, even above the watched
    // folder, and the folder walk skips such a link as well.
    if (level_ >= kFirstLevelThatScansFolders && !facts.isLink) actions.folders.push_back(path);
    return;
  }
  actions.files.push_back({path, facts.size, madeNow ? CreationOf(facts) : change});
}

void ChangeRouter::Route(const platform::WatchReport& report, RouteActions& actions) const {
  if (report.type != platform::WatchReport::Type::Change) return;
  // The program's own copies and files would come back as changes.
  if (InsideOwnFolder(report.path1) && (report.path2.empty() || InsideOwnFolder(report.path2))) return;
  actions.logLines.push_back(EventName(report.kind) + " => " + report.path1);
  if (NamesAFormerPath(report.kind)) {
    RouteFormerPath(report.path1, actions);
  } else {
    RoutePath(report.path1, actions, WritingOf(report), report.kind == neCreate);
  }
  if (!report.path2.empty()) RoutePath(report.path2, actions);
}

}  // namespace replivo
