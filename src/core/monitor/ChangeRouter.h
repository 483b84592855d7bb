#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/EngineState.h"
#include "platform/ChangeWatcher.h"
#include "platform/FileSystem.h"

namespace replivo {

// What the routing of change reports asks the engine to do.
struct RouteActions {
  std::vector<std::string> logLines;   // one "<event> => <path>" line per report
  std::vector<FileToQueue> files;      // files to queue, with their sizes
  std::vector<std::string> folders;    // folders to scan
};

// Turns the watcher's change reports into actions: a path that names a folder is to be
// scanned (at the sensitivity levels that include folders), a link to a folder is left
// alone, any other path is a file to queue. Paths inside the storage folder are the
// program's own copies, and those inside the data folder its own files: never queued or
// scanned. A test hands it a lookup of its own.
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

  void Route(const platform::WatchReport& report, RouteActions& actions) const;

 private:
  bool InsideOwnFolder(const std::string& path) const;
  void RoutePath(const std::string& path, RouteActions& actions) const;

  LookUp lookUp_;
  std::string storage_;
  std::string dataFolder_;
  int level_ = 1;
};

}  // namespace replivo
