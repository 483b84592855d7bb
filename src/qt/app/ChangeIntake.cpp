#include "app/ChangeIntake.h"

#include <utility>

#include "app/ThreadHandOver.h"
#include "engine/StatusTexts.h"
#include "monitor/WatchPlan.h"
#include "platform/FileSystem.h"
#include "platform/common/HistoryRecord.h"

namespace replivo {

ChangeIntake::ChangeIntake(EngineState& state, Notices& notices, LogBuffer& log, FolderWatcher::Starter startWatcher,
                           const std::string& dataFolder)
    : state_(state), notices_(notices), log_(log), watcher_(this, std::move(startWatcher)) {
  router_.SetDataFolder(dataFolder);
}

ChangeIntake::~ChangeIntake() { EndRecorder(); }

void ChangeIntake::StartRecorder(ChangeMarks& index, const SharedCloneOptions& options) {
  deletionRecorder_ = new DeletionRecorder(index, options, log_);
  deletionRecorder_->moveToThread(&deletionThread_);
  deletionThread_.start();
}

void ChangeIntake::EndRecorder() {
  if (deletionRecorder_ == nullptr) return;
  if (deletionThread_.isRunning()) {
    InvokeOnThreadOf(deletionRecorder_, [recorder = deletionRecorder_] { recorder->RecordBeforeTheEnd(); },
                     Qt::BlockingQueuedConnection);
  }
  deletionThread_.quit();
  deletionThread_.wait();
  delete deletionRecorder_;
  deletionRecorder_ = nullptr;
}

void ChangeIntake::FollowOptions(const EngineOptions& options) {
  router_.SetStorageFolder(platform::IsAbsolutePath(options.storageFolder) ? options.storageFolder : std::string());
  router_.SetSensitivity(options.sensitivity);
}

void ChangeIntake::SetExclusions(std::shared_ptr<const FolderExclusions> exclusions) {
  router_.SetExclusions(std::move(exclusions));
}

void ChangeIntake::SetUp(const std::vector<std::string>& folders, const EngineOptions& options,
                         const std::string& dataFolder) {
  notices_.ShowStatus(texts::kSettingUpMonitor);
  WatchPlan plan = PlanWatch(folders, options.storageFolder, dataFolder, options.sensitivity, options.realTime);
  for (const std::string& folder : plan.missing) notices_.Warn(texts::kFolderNotFound + folder, {}, NoticeKind::Warning);
  for (const std::string& folder : plan.insideStorage) {
    notices_.Warn(texts::kFolderInsideStorage + folder, {}, NoticeKind::Warning);
  }
  const std::size_t count = plan.watched.size();
  router_.SetWatchedFolders(plan.watched);
  watcher_.SetFolders(std::move(plan.watched));
  watcher_.SetSkippedFolders(std::move(plan.skipped));
  if (plan.events) watcher_.SetEvents(*plan.events);
  // The same watch as the one running is kept (each show of the window sets up the
  // monitor): a new one would miss what changes until it is in place.
  if (plan.active) {
    watcher_.ActivateInBackground();
  } else {
    watcher_.SetActive(false);
  }
  notices_.ShowStatus("Folder monitor watches " + std::to_string(count) + " directories.");
  emit MonitorChanged(watcher_.Active());
}

ChangeIntake::Taken ChangeIntake::Take(std::vector<platform::WatchReport>& reports, bool storageFolderChosen) {
  RouteActions actions;
  Taken taken;
  for (const platform::WatchReport& report : reports) {
    switch (report.type) {
      case platform::WatchReport::Type::Change:
        router_.Route(report, actions);
        break;
      case platform::WatchReport::Type::Overflow:
        taken.overflow = true;
        break;
      case platform::WatchReport::Type::Warning:
        actions.logLines.push_back(report.path1);
        break;
      case platform::WatchReport::Type::FolderGone: actions.logLines.push_back(texts::kWatchedFolderGone + report.path1); break;
      case platform::WatchReport::Type::FolderBack:
        // Watched again, it is scanned, and only it: what changed while it was away was
        // not reported, and the other folders lost nothing.
        actions.logLines.push_back(texts::kWatchedFolderBack + report.path1);
        actions.folders.push_back(report.path1);
        break;
    }
  }
  for (std::string& line : actions.logLines) log_.Log(line);
  // Without a storage folder there is no history to keep; a missing one is waited for by
  // the recorder, off this thread.
  if (!actions.deletions.empty() && deletionRecorder_ != nullptr && storageFolderChosen) {
    deletionRecorder_->Hand(std::move(actions.deletions), platform::HistoryNowNs());
  }
  taken.queued = state_.EnqueueAll(actions.files, log_);
  for (const std::string& folder : actions.folders) state_.AddScanFolder(folder);
  if (taken.overflow) {
    log_.Log(texts::kOverflow);
    for (const std::string& folder : watcher_.Folders()) state_.AddScanFolder(folder);
  }
  // Folders left on the list by a stopped scan are scanned at the next change too.
  taken.scan = !state_.ScanListEmpty();
  return taken;
}

}  // namespace replivo
