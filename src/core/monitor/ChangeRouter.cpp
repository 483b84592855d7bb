#include "monitor/ChangeRouter.h"

#include "engine/PathMapping.h"

namespace replivo {

bool ChangeRouter::InsideOwnFolder(const std::string& path) const {
  for (const std::string* own : {&storage_, &dataFolder_}) {
    if (platform::IsAbsolutePath(*own) && IsInsideFolder(path, *own)) return true;
  }
  return false;
}

void ChangeRouter::RoutePath(const std::string& path, RouteActions& actions) const {
  if (InsideOwnFolder(path)) return;
  const platform::PathFacts facts = lookUp_(path);
  if (facts.isFolder) {
    // Never through a link: what lies behind it may be anywhere, even above the watched
    // folder, and the folder walk skips such a link as well.
    if (level_ >= kFirstLevelThatScansFolders && !facts.isLink) actions.folders.push_back(path);
    return;
  }
  actions.files.push_back({path, facts.size});
}

void ChangeRouter::Route(const platform::WatchReport& report, RouteActions& actions) const {
  if (report.type != platform::WatchReport::Type::Change) return;
  // The program's own copies and files would come back as changes.
  if (InsideOwnFolder(report.path1) && (report.path2.empty() || InsideOwnFolder(report.path2))) return;
  actions.logLines.push_back(EventName(report.kind) + " => " + report.path1);
  RoutePath(report.path1, actions);
  if (!report.path2.empty()) RoutePath(report.path2, actions);
}

}  // namespace replivo
