#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineState.h"
#include "engine/FolderExclusions.h"
#include "platform/ChangeWatcher.h"
#include "platform/FileSystem.h"

namespace replivo {

// What the routing of change reports asks the engine to do.
struct RouteActions {
  std::vector<std::string> logLines;   // one "<event> => <path>" line per report
  std::vector<FileToQueue> files;      // files to queue, with their sizes
  std::vector<std::string> folders;    // folders to scan
  // Files and folders deleted at the source or moved away, for the storage folder's history.
  std::vector<std::string> deletions;
};

// Turns the watcher's change reports into actions: a path that names a folder is to be
// scanned (at the sensitivity levels that include folders), a link to a folder is left
// alone, any other path is a file to queue, with what the report tells of its writing
// (written and still open, or closed). The path a deletion names, and the old path of
// a rename, are deletions once nothing is there any more: copying them would only find
// nothing. Made again in the meantime, they are routed as any other path. A watched folder
// itself that is gone is neither: a drive unplugged or unmounted looks just like a folder
// deleted, and nothing of it can be copied. Paths inside the
// storage folder are the program's own copies, and those inside the data folder its own
// files: never queued, scanned or recorded; nor is what the exclusions keep out. A test
// hands it a lookup of its own.
class ChangeRouter {
 public:
  using LookUp = std::function<platform::PathFacts(const std::string& path)>;
  // The sensitivity levels, in the order the window offers them; from kFirstLevelThatScansFolders
  // on, a changed folder is scanned.
  static constexpr int kFirstLevelThatScansFolders = 2;

  explicit ChangeRouter(LookUp lookUp = platform::LookUpPath) : lookUp_(std::move(lookUp)) {}

  void SetStorageFolder(std::string folder) { storage_ = std::move(folder); }
  void SetDataFolder(std::string folder) { dataFolder_ = std::move(folder); }
  void SetSensitivity(int level) { level_ = level; }
  // The folders the watch was given, as it reports them.
  void SetWatchedFolders(std::vector<std::string> folders) { watched_ = std::move(folders); }
  // Null: nothing is excluded.
  void SetExclusions(std::shared_ptr<const FolderExclusions> exclusions) { exclusions_ = std::move(exclusions); }

  void Route(const platform::WatchReport& report, RouteActions& actions) const;

 private:
  bool InsideOwnFolder(const std::string& path) const;
  bool Excluded(const std::string& path, bool isFolder) const;
  // madeNow: the report says the path was made; a file made empty waits as one being written.
  void RoutePath(const std::string& path, RouteActions& actions, FileChange change = FileChange::None,
                 bool madeNow = false) const;
  // A path that the report says was there before it: deleted, or renamed away.
  void RouteFormerPath(const std::string& path, RouteActions& actions) const;
  void RouteWhatIsThere(const std::string& path, const platform::PathFacts& facts, RouteActions& actions,
                        FileChange change = FileChange::None, bool madeNow = false) const;

  LookUp lookUp_;
  std::string storage_;
  std::string dataFolder_;
  std::vector<std::string> watched_;
  std::shared_ptr<const FolderExclusions> exclusions_;
  int level_ = 1;
};

}  // namespace replivo
