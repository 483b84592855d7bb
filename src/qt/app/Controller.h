#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ChangeIntake.h"
#include "app/ClockTimer.h"
#include "app/CloneWorkers.h"
#include "app/ControllerCommand.h"
#include "app/ControllerState.h"
#include "app/DataFilesLoad.h"
#include "app/EngineWorkers.h"
#include "app/LogPublisher.h"
#include "app/Notices.h"
#include "app/ProgramSettings.h"
#include "app/SafetyWatch.h"
#include "app/StatusFileKeeper.h"
#include "app/QueueFileKeeper.h"
#include "app/RestoreJobs.h"
#include "app/ScanRuns.h"
#include "app/StorageFolderCheck.h"
#include "app/StorageRoomCheck.h"
#include "app/ThinningRuns.h"
#include "app/UserSettings.h"
#include "engine/ChangeMarks.h"
#include "engine/CloneOptions.h"
#include "engine/EngineState.h"
#include "engine/FirstBackupOffer.h"
#include "engine/LiveCloneSchedule.h"
#include "engine/LogBuffer.h"
#include "engine/RunOrigin.h"

namespace replivo {

struct ControllerSetup {
  using Clock = std::chrono::steady_clock;

  std::string dataFolder;
  // The settings file held in memory: options, counters, the window's placement. Null:
  // nothing is read or stored.
  ProgramSettings* settings = nullptr;
  // The data folder given on the command line, as an absolute path; empty when none was
  // given. A start at login must read the same data files as this start.
  std::string dataFolderArgument{};
  // Starts the change watcher; platform::StartChangeWatcher when empty. A test hands in
  // one whose reports it scripts.
  FolderWatcher::Starter startWatcher{};
  // The time the schedules go by; the steady clock when empty. A test steps it instead of
  // waiting, and runs the timers' ticks itself.
  std::function<Clock::time_point()> clock{};
  // Called on the loading thread just before the queue file is read. A test holds the load
  // there, to act while it goes on.
  std::function<void()> beforeQueueLoad{};
  // How often a missing storage folder is looked for; Controller::kStorageLookMs when
  // empty. A test makes it short, to see the looks go on by themselves.
  std::optional<std::chrono::milliseconds> storageLookInterval{};
  // The time of day the safety line places waits by, in seconds since 1970; the system
  // clock when empty.
  std::function<std::int64_t()> wallClock{};
};

// Owns the engine and coordinates its jobs, each a class of its own: the start-up's read of
// the data files (DataFilesLoad), the user's choices (UserSettings), the change reports'
// way in (ChangeIntake), the storage folder's check (StorageFolderCheck), the clone runs
// (CloneWorkers, with LiveCloneSchedule), the scans (ScanRuns), the thinning of versions
// (ThinningSchedule and its worker), the queue file's saves (QueueFileKeeper) and the log
// (LogPublisher, Notices). What it decides itself is what follows from one job for another,
// and the one published state (ControllerState). Every call is made on the UI thread, and
// those of the running program return without waiting for a worker. The saves that must be
// on disk when they return wait: Close and SaveBeforeSessionEnd wait for the data files'
// load while it goes on and for a save of the queue file under way on its thread, then
// write the queue file (at the session's end the settings file too) on the UI thread;
// FlushSettings waits for a write of the settings under way. None of them waits for a
// clone run or a scan, which Close only asks to stop. Shutdown stops every worker and waits
// for it. What the engine does reaches front ends as signals: log lines and figures
// coalesced at most ten times a second, the rest as it happens. The window is one such
// front end; without a window nothing is attached, and every warning still reaches the log
// and so standard error.
class Controller : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPublishIntervalMs = 100;
  static constexpr int kReminderMs = ScanRuns::kReminderMs;
  // How often a missing storage folder is looked for, to go on once it is back.
  static constexpr int kStorageLookMs = 2000;
  // Thinning follows the end of a clone run at most this often, unless the storage drive is
  // short of room; and runs every hour besides.
  static constexpr int kThinningGapMs = ThinningRuns::kGapMs;
  static constexpr int kThinningIntervalMs = ThinningRuns::kIntervalMs;

  explicit Controller(ControllerSetup setup, QObject* parent = nullptr);
  ~Controller() override;

  // Start-up: the data files' paths, the index, the folder list, the queue and the counters.
  // The files are read on a thread of their own, so that the window shows at once; the
  // figures follow when they are loaded. Until then every command that needs what they
  // hold (and every change report) waits, and runs once they are in, in the order given.
  // A failing step is logged and ends the start-up at that step.
  void Start();
  // The data files are still being read.
  bool Loading() const { return load_.Going(); }
  // Stops the workers and waits for them; flushes the index. Once, at the end.
  void Shutdown();

  // ---- What the user chose ----
  // The options, the folder list, the settings file and the start at login. A change of an
  // option takes effect at once; the folder list's edits go through Do, as they write
  // "folders.dat" and set up the watch.
  UserSettings& Settings() { return settings_; }
  const UserSettings& Settings() const { return settings_; }
  // Writes the settings held in memory to the file, on this thread, after any write under
  // way; false when that failed (it was logged, and the log published).
  bool FlushSettings();
  bool StorageFolderExists() const;
  // Why the storage folder, although there, must not be copied into; "" when it may.
  std::string StorageRefusal() const;
  // There, and fit to be copied into.
  bool StorageFolderUsable() const;

  // ---- Commands ----
  // The one entry for what a front end asks (see ControllerCommand). While the data files
  // load, the command is kept and carried out once they are in, in the order asked, and
  // what it would throw is logged; otherwise it is carried out now, and throws as it says.
  void Do(ControllerCommand command);
  // The balloon was clicked: a scan's pending files are cloned.
  void BalloonClicked();

  // ---- Close ----
  // The engine's part of the close: stops what runs, writes the counters to the settings
  // and the queue file. While the data files load, it waits for them and for what was
  // asked meanwhile, so that what it saves is never half read. False when the queue file could not be saved (it was logged); then,
  // unless the close must happen always (a request from the system), the engine goes on.
  bool Close(bool always);
  // The user's session is about to end, and the program may be ended without another
  // word: the counters, the queue file and the settings file are written now, and the
  // engine goes on (the end may still be called off). False when something could not be
  // written (it was logged).
  bool SaveBeforeSessionEnd();
  bool Closing() const { return state_.Closing; }
  // Something could not be saved at some point of the close.
  bool SaveFailed() const { return saveFailed_; }

  // ---- State for front ends ----
  // What the controller is doing, as last published (StateChanged).
  ControllerState CurrentState() const { return published_; }
  bool Cloning() const { return cloneRunning_; }
  bool PauseRequested() const { return state_.PauseQueue; }
  bool Scanning() const { return scans_.Running(); }
  bool MonitorActive() const { return intake_.Watcher().Active(); }
  bool MonitorActivating() const { return intake_.Watcher().Activating(); }
  // While the data files load, the figures as they were before: the queue is being put in
  // place under the engine's lock, which the UI thread must not wait for.
  EngineSnapshot Snapshot() const { return load_.Going() ? EngineSnapshot{} : state_.Snapshot(); }
  std::vector<std::string> QueuedPaths() const { return load_.Going() ? std::vector<std::string>{} : state_.QueuedPaths(); }
  // What the timers run, callable at any time: each decides by the clock whether its
  // moment has come. QueueSaveTick and SettingsSaveTick tell whether they started a save.
  bool QueueSaveTick();
  bool SettingsSaveTick() { return settings_.SaveTick(); }
  void PublishTick();
  void LiveCloneTick();
  void ReminderTick() { scans_.ReminderTick(); }
  // Looks whether the missing storage folder is back.
  void StorageLookTick();
  // Looks whether the full storage drive has room again.
  void StorageRoomTick();
  // Scans the folders the watch could not watch, once their pass is due.
  void UnwatchedScanTick() { intake_.Unwatched().Tick(); }

  // Engine access for tests and front ends that show more.
  EngineState& State() { return state_; }
  // The restores of files from the storage folder, ordered against the clone runs and the
  // thinning passes (see RestoreJobs).
  RestoreService& Restores() { return restoreJobs_.Service(); }

  // A line for the activity log (and standard error), from the UI thread.
  void Log(const std::string& line);

 signals:
  // New activity-log lines, in order, each one line (breaks shown as \r and \n).
  void LogLines(const QStringList& lines);
  // The figures, at most ten times a second and after each change of state.
  void Published(const replivo::EngineSnapshot& snapshot);
  // What the controller is doing changed; the figures as they are then. Sent before the
  // signal of the event that changed it (a run's or a scan's start or end, say), so that
  // a front end that binds to it needs to ask nothing back.
  void StateChanged(const replivo::ControllerState& state);
  void StatusChanged(const QString& text);
  void Notice(const QString& title, const QString& text, replivo::NoticeKind kind);
  void CloneRunStarted();
  void CloneRunEnded(replivo::CloneStep how);
  void ScanStarted();
  void ScanEnded(bool completed);
  void MonitorChanged(bool active);
  // The storage folder the user chose is missing (its path given), or is there again.
  void StorageFolderMissing(const QString& folder);
  void StorageFolderBack();
  // A pass over the earlier versions ended, having removed so many.
  void ThinningEnded(qulonglong removed);

 private:
  // Back on the UI thread, before the commands that waited run: the workers, the folders
  // and the counters as the start-up left them.
  void TakeDataFiles(DataFiles loaded);
  void StartWorkers();
  void Carry(const ControllerCommand& command);
  void StartCloneRun(RunOrigin origin);
  void PauseCloneRun();
  void CheckReadiness();
  void SetUpMonitor();
  void PauseMonitor();
  void ResumeMonitor();
  void AddFolder(const std::string& folder);
  void RemoveFolders(const std::vector<std::string>& lines);
  // The options changed: the engine's part follows.
  void FollowOptions(UserSettings::OptionsChange change);
  void ShowStatus(const std::string& text);
  // The one rule for the published state, and the one place that changes it: published
  // at every event that may change it, and at the publishing tick when it changed.
  Activity ActivityNow() const;
  ControllerState StateNow() const;
  void PublishState();
  // The safety line judged anew from the engine's record and the controller's doings; a
  // turn to another kind of line is logged.
  void UpdateSafety();
  // Hands the options, as the engine's workers read them, to the workers.
  void ShareCloneOptions();
  // A warning shown on the status line and in a balloon is also logged, once each time
  // it is raised.
  void Warn(const std::string& status, const std::string& balloon, NoticeKind kind);
  // Clears the missing-storage warning, where one was raised, and thins the versions that
  // waited for the folder.
  void StorageFolderFound();
  void StartCopyingDuringScan();
  // The full drive's wait is over (roomBack: it has room again, or another folder was
  // chosen): the run that waited goes on, unless the user paused.
  void RoomFound(bool roomBack);
  // What the space guard removed to make room, in a balloon (the log has it already).
  void ShowVersionsGaveWay();
  void OnReports(std::vector<platform::WatchReport>& reports);
  void OnWatcherActivationEnded(bool active, const QString& error);
  void OnCloneRunEnded(CloneStep how);
  ControllerSetup::Clock::time_point Now() const { return setup_.clock(); }
  void ArmLiveCloneTimer();
  // The close's save, on this thread, once the writer thread has ended.
  void SaveQueueFile();
  // Saves on this thread, after a save of the writer thread that is under way, which then
  // stops; true when it was saved. Leaves SaveFailed as it was.
  bool SaveQueueFileNow();
  void WriteCounters();
  void OnQueueSaved(AfterSave then, bool saved);
  void PublishLogLines();
  // Thins the earlier versions on the thinning thread; asked while a pass runs, another
  // follows it.
  void StartThinning();
  void ThinAfterRun();
  void OnThinningEnded(qulonglong removed, bool again);
  bool StorageDriveShortOfRoom() const;
  // "folders.dat" written, then the watch set up for the list.
  void SaveAndWatchFolders();
  // Whether the set-up has just been completed for the first time, once the folder list
  // and the options are in.
  void FollowSetUp();
  void AnswerFirstBackup(bool start);

  ControllerSetup setup_;
  DataFilesLoad load_{[this](const std::string& line) { Log(line); }};
  std::string dataFolder_;  // in full
  EngineState state_;
  LogBuffer log_;
  LogPublisher logPublisher_{log_};
  Notices notices_{log_};
  SharedCloneOptions cloneOptions_;
  UserSettings settings_;
  StorageFolderCheck storage_{settings_, notices_, dataFolder_,
                              setup_.storageLookInterval.value_or(std::chrono::milliseconds(kStorageLookMs))};
  StorageRoomCheck room_{settings_, notices_,
                         setup_.storageLookInterval.value_or(std::chrono::milliseconds(kStorageLookMs))};
  std::unique_ptr<ChangeMarks> index_;
  ChangeIntake intake_;
  QueueFileKeeper queueFile_;
  LiveCloneSchedule liveClone_;

  CloneWorkers cloneWorkers_;
  ScanRuns scans_{{.state = state_,
                   .notices = notices_,
                   .clock = setup_.clock ? setup_.clock : &ControllerSetup::Clock::now,
                   .realTime = [this] { return settings_.Options().realTime; },
                   .copying = [this] { return cloneRunning_; }}};
  ThinningRuns thinning_{setup_.clock ? setup_.clock : &ControllerSetup::Clock::now};
  FirstBackupOffer firstBackup_;
  bool firstBackupOffered_ = false;
  bool dataFilesTaken_ = false;
  bool cloneRunning_ = false;  // from the start of a run until its end reached this thread
  ControllerState published_;
  SafetyWatch safety_{setup_.wallClock};
  // Once the data files are in: before, the queue is not known.
  std::unique_ptr<StatusFileKeeper> statusFile_;
  RunOrigin runOrigin_ = RunOrigin::User;
  bool pausedByUser_ = false;
  // The run's status line names files it left uncopied (beside a letter-case twin, or over
  // the size limit), and keeps saying so when the run ends: the log alone is easily missed.
  bool runNoticeShown_ = false;
  bool saveFailed_ = false;
  bool shutDown_ = false;
  // What the close wrote, to be written again once the runs have placed their last copies.
  bool closeWroteCounters_ = false;
  bool closeSavedQueue_ = false;

  QTimer publishTimer_;
  QTimer queueSaveTimer_;
  QTimer liveCloneTimer_;
  // After the workers: its restore ends before them.
  RestoreJobs restoreJobs_{state_,
                           {.thinning = [this] { StartThinning(); },
                            .cloneRun = [this](RunOrigin origin) {
                              // A pause the user asked for meanwhile stays.
                              if (!pausedByUser_) StartCloneRun(origin);
                            }}};
};

}  // namespace replivo

Q_DECLARE_METATYPE(replivo::EngineSnapshot)
