#pragma once

#include <QObject>
#include <QThread>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/DeletionRecorder.h"
#include "app/FolderWatcher.h"
#include "app/Notices.h"
#include "app/UserOptions.h"
#include "engine/ChangeMarks.h"
#include "engine/CloneOptions.h"
#include "engine/EngineState.h"
#include "monitor/ChangeRouter.h"

namespace replivo {

// The way of what the watch reports into the engine: the watch set up for the listed
// folders, each batch of reports routed (ChangeRouter) into queued files, folders to scan
// and deletions, and the deletions handed to their recorder, which writes them into the
// storage folder's history on a thread of its own. On the UI thread.
class ChangeIntake : public QObject {
  Q_OBJECT

 public:
  ChangeIntake(EngineState& state, Notices& notices, LogBuffer& log, FolderWatcher::Starter startWatcher,
               const std::string& dataFolder);
  ~ChangeIntake() override;

  FolderWatcher& Watcher() { return watcher_; }
  const FolderWatcher& Watcher() const { return watcher_; }
  // Once the index is open.
  void StartRecorder(ChangeMarks& index, const SharedCloneOptions& options);
  // Writes the deletions that wait, unless the storage folder is missing (then the next
  // start's scan finds them), and ends the recorder's thread. Once, at the end.
  void EndRecorder();

  // The router follows the storage folder (never queued) and the sensitivity.
  void FollowOptions(const EngineOptions& options);
  // What is neither queued nor scanned, nor watched from the next set-up on.
  void SetExclusions(std::shared_ptr<const FolderExclusions> exclusions);
  // Rebuilds the watch from the folders and the options; the same watch as the one running
  // is kept. Warns of listed folders that are missing or inside the storage folder.
  void SetUp(const std::vector<std::string>& folders, const EngineOptions& options, const std::string& dataFolder);

  struct Taken {
    std::size_t queued = 0;  // files added to the queue
    bool scan = false;       // folders wait on the scan list
    bool overflow = false;   // the watch lost reports: its folders are on the scan list
  };
  // Routes the reports: files queued, folders put on the scan list (a listed folder back
  // with its drive too), deletions recorded (where a storage folder is chosen), warnings
  // and listed folders gone or back logged.
  Taken Take(std::vector<platform::WatchReport>& reports, bool storageFolderChosen);

 signals:
  void MonitorChanged(bool active);

 private:
  EngineState& state_;
  Notices& notices_;
  LogBuffer& log_;
  ChangeRouter router_;
  FolderWatcher watcher_;
  QThread deletionThread_;
  DeletionRecorder* deletionRecorder_ = nullptr;  // deleted once its thread has ended
};

}  // namespace replivo
