#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ClockTimer.h"
#include "app/CloneWorkers.h"
#include "app/ControllerState.h"
#include "app/DataFilesLoad.h"
#include "app/DeletionRecorder.h"
#include "app/EngineWorkers.h"
#include "app/FolderWatcher.h"
#include "app/LogPublisher.h"
#include "app/LoginStart.h"
#include "app/ProgramSettings.h"
#include "app/QueueFileKeeper.h"
#include "app/SettingsFileKeeper.h"
#include "app/UserOptions.h"
#include "engine/ChangeMarks.h"
#include "engine/CloneOptions.h"
#include "engine/EngineState.h"
#include "engine/FolderList.h"
#include "engine/LiveCloneSchedule.h"
#include "engine/LogBuffer.h"
#include "engine/RunOrigin.h"
#include "engine/StorageWatch.h"
#include "engine/ThinningSchedule.h"
#include "monitor/ChangeRouter.h"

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
};

enum class NoticeKind { Information, Warning };

// Owns the engine and runs it: the clone and scan workers on threads of their own, the
// folder watcher, the schedules and their timers. Every call is made on the UI thread, and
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
  static constexpr int kReminderMs = 5000;
  // How often a missing storage folder is looked for, to go on once it is back.
  static constexpr int kStorageLookMs = 2000;
  // Thinning follows the end of a clone run at most this often, unless the storage drive is
  // short of room; and runs every hour besides.
  static constexpr int kThinningGapMs = 5 * 60 * 1000;
  static constexpr int kThinningIntervalMs = 60 * 60 * 1000;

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

  // ---- Options and folders ----
  void SetOptions(const EngineOptions& options);
  const EngineOptions& Options() const { return options_; }
  const WindowOptions& OptionsOfWindow() const { return windowOptions_; }
  const std::vector<std::string>& Folders() const { return folders_.Folders(); }
  void SetFolders(std::vector<std::string> folders);
  // Writes the folder list to "folders.dat". Throws platform::FileError.
  void SaveFolderList();

  // ---- The settings file ----
  // The options become those last stored (each one that cannot be read keeps its value)
  // and take effect. Until the first restore no save writes options.
  void RestoreOptions();
  // Puts the window's placement and the options in effect into the settings held in
  // memory; what that changed reaches the file a moment later (SettingsSaveTick), off the
  // UI thread. Throws SettingsError for a value the file cannot hold.
  void SaveSettings(const WindowPlacement& placement);
  // The placement as stored for this screen; see ProgramSettings::ReadPlacement. Nothing
  // also when there is no settings file.
  std::optional<StoredPlacement> StoredWindowPlacement(const std::string& screenSuffix, std::int64_t pixelsPerInch) const;
  bool HasSettingsFile() const { return setup_.settings != nullptr; }
  // Writes the settings held in memory to the file, on this thread, after any write under
  // way; false when that failed (it was logged).
  bool FlushSettings();

  // ---- The user's edits: each takes effect at once and is shown (OptionsChanged) ----
  enum class Option { RealTime, ChangedOnly, ResetMark, KeepVersions, StartMinimized, LogVisible };
  // Real-time cloning on or off also sets up the monitor anew.
  void SetOption(Option option, bool on);
  // Sets up the monitor anew with the events of that level.
  void SetSensitivity(int level);
  void SetVersionMaxAgeDays(int days);
  // A finished text: the next file copied goes to the folder it names.
  void SetStorageFolder(const std::string& folder);
  // A full path was chosen (the folder need not exist).
  bool StorageFolderChosen() const;
  // Chosen, and a folder there now.
  bool StorageFolderOnDisk() const;
  // Creates the chosen storage folder and the folders above it, and looks at it anew.
  // Throws platform::FileError.
  void CreateStorageFolder();

  // Adds a folder unless it is listed already (by the platform's path identity); an empty
  // name adds nothing. Either way "folders.dat" is written and the monitor set up anew.
  // Throws platform::FileError when the file cannot be written; the list keeps the change
  // and the monitor stays as it was.
  void AddFolder(const std::string& folder);
  // Removes these lines (their exact bytes), then as AddFolder.
  void RemoveFolders(const std::vector<std::string>& folders);
  // The list in a file of the user's: written, or read in place of the list. An opened
  // list reaches the watch and "folders.dat" with the next set-up and the next add or
  // remove. Throws platform::FileError.
  void SaveFolderListAs(const std::string& path);
  void OpenFolderList(const std::string& path);

  // The entry that starts the program at login.
  bool StartsAtLogin() const;
  // Writes or removes the entry; a failure is logged, and the next start shows whether
  // the entry exists.
  void SetStartAtLogin(bool on);
  // Rebuilds the watcher from the folder list, the sensitivity and the real-time option.
  void SetUpMonitor();
  // After the options were applied at a show: sets up the monitor and warns about a
  // missing storage folder or an empty folder list.
  void CheckReadiness();
  bool StorageFolderExists() const;
  // Why the storage folder, although there, must not be copied into; "" when it may.
  std::string StorageRefusal() const;
  // There, and fit to be copied into.
  bool StorageFolderUsable() const;

  // ---- Commands ----
  void StartCloneRun(RunOrigin origin);
  // A pause asked for by the user: the run stops after the file in hand, and no run starts
  // by itself until the user starts one.
  void PauseCloneRun();
  void StartScanOfListedFolders(bool logStart);
  // The scan at start that finds what changed while the program was not running, with
  // real-time cloning on and folders listed; it waits for the watcher to be ready.
  void StartCatchUpScan();
  void StopScan();
  void ClearQueue();
  void ResetCounters();
  void PauseMonitor();
  void ResumeMonitor();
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
  bool Scanning() const { return scanRunning_; }
  bool MonitorActive() const { return watcher_.Active(); }
  bool MonitorActivating() const { return watcher_.Activating(); }
  // While the data files load, the figures as they were before: the queue is being put in
  // place under the engine's lock, which the UI thread must not wait for.
  EngineSnapshot Snapshot() const { return load_.Going() ? EngineSnapshot{} : state_.Snapshot(); }
  std::vector<std::string> QueuedPaths() const { return load_.Going() ? std::vector<std::string>{} : state_.QueuedPaths(); }
  // What the timers run, callable at any time: each decides by the clock whether its
  // moment has come. QueueSaveTick and SettingsSaveTick tell whether they started a save.
  bool QueueSaveTick();
  bool SettingsSaveTick();
  void PublishTick();
  void LiveCloneTick();
  void ReminderTick();
  // Looks whether the missing storage folder is back.
  void StorageLookTick();

  // Engine access for tests and front ends that show more.
  EngineState& State() { return state_; }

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
  void StateChanged(replivo::ControllerState state, const replivo::EngineSnapshot& snapshot);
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
  // The options or the folder list changed: front ends show them anew.
  void OptionsChanged();
  void FoldersChanged();

 private:
  // On the loading thread: the index, the copies a kill cut short, the folder list and the
  // queue, each step only after the one before it went through.
  void LoadDataFiles(DataFiles& loaded);
  // Back on the UI thread, before the commands that waited run: the workers, the folders
  // and the counters as the start-up left them.
  void TakeDataFiles(DataFiles loaded);
  void StartWorkers();
  // While the data files load: keeps the command for the load's end and says so.
  bool WaitsForLoad(std::function<void()> command);
  void ShowStatus(const std::string& text);
  // The one rule for the published state, and the one place that changes it: published
  // at every event that may change it, and at the publishing tick when it changed.
  ControllerState StateNow() const;
  void PublishState();
  // Hands the options, as the engine's workers read them, to the workers.
  void ShareCloneOptions();
  // A warning shown on the status line and in a balloon is also logged, once each time
  // it is raised.
  void Warn(const std::string& status, const std::string& balloon, NoticeKind kind);
  void WarnStorageMissing();
  // Once for each folder: the data folder and the storage folder (when usable) are written
  // by this user alone, or the user is told that others can write them.
  void WarnOfFoldersOthersCanWrite(bool storageUsable);
  void WarnStorageMissingFor(RunOrigin origin);
  // Looks for the storage folder every few seconds until it is back; then clears the
  // warning and starts the run that waited for it, if any.
  void LookForStorageFolder();
  // Clears the missing-storage warning, where one was raised.
  void StorageFolderFound();
  void StartCopyingDuringScan();
  void OnReports(std::vector<platform::WatchReport>& reports);
  // To the recorder, with the moment they were reported, where a storage folder is chosen.
  void RecordReportedDeletions(std::vector<std::string> paths);
  void OnOverflow();
  void OnWatcherActivationEnded(bool active, const QString& error);
  void StartScanWorker();
  void OnCloneRunEnded(CloneStep how);
  void OnScanEnded(ScanStep how);
  // A scan's finds still wait a while after its end: cloned with real-time cloning on, or
  // the user is invited to clone them.
  void RemindOfQueue();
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
  void OnThinningEnded(qulonglong removed);
  bool StorageDriveShortOfRoom() const;
  // The folder list changed: shared with the workers and shown.
  void FoldersTaken();
  // "folders.dat" written, then the watch set up for the list.
  void SaveAndWatchFolders();

  ControllerSetup setup_;
  DataFilesLoad load_{[this](const std::string& line) { Log(line); }};
  std::string dataFolder_;  // in full
  std::string folderListPath_;
  EngineState state_;
  LogBuffer log_;
  LogPublisher logPublisher_{log_};
  SharedCloneOptions cloneOptions_;
  EngineOptions options_;
  WindowOptions windowOptions_;
  bool optionsRestored_ = false;
  FolderList folders_;
  std::unique_ptr<ChangeMarks> index_;
  ChangeRouter router_;
  FolderWatcher watcher_;
  QueueFileKeeper queueFile_;
  SettingsFileKeeper settingsFile_;
  LoginStart loginStart_{setup_.dataFolderArgument, log_};
  LiveCloneSchedule liveClone_;

  QThread scanThread_;
  CloneWorkers cloneWorkers_;
  ScanWorker* scanWorker_ = nullptr;
  QThread thinningThread_;
  ThinningWorker* thinningWorker_ = nullptr;
  QThread deletionThread_;
  // Shutdown deletes it once its thread has ended.
  DeletionRecorder* deletionRecorder_ = nullptr;
  ThinningSchedule thinning_{std::chrono::milliseconds(kThinningGapMs)};
  bool cloneRunning_ = false;  // from the start of a run until its end reached this thread
  bool scanRunning_ = false;
  ControllerState published_ = ControllerState::Idle;
  RunOrigin runOrigin_ = RunOrigin::User;
  bool pausedByUser_ = false;
  StorageWatch storage_;
  std::set<std::string> foldersLookedAtForWriters_;  // by the warning each would get
  // The run's status line names files it left uncopied beside a letter-case twin, and
  // keeps saying so when the run ends: the log alone is easily missed.
  bool twinsShown_ = false;
  bool saveFailed_ = false;
  bool shutDown_ = false;
  // What the close wrote, to be written again once the runs have placed their last copies.
  bool closeWroteCounters_ = false;
  bool closeSavedQueue_ = false;
  bool catchUpScanWaits_ = false;

  QTimer publishTimer_;
  QTimer queueSaveTimer_;
  QTimer liveCloneTimer_;
  ClockTimer reminder_{setup_.clock ? setup_.clock : &ControllerSetup::Clock::now};
  QTimer storageLookTimer_;
  QTimer thinningTimer_;
};

}  // namespace replivo

Q_DECLARE_METATYPE(replivo::EngineSnapshot)
Q_DECLARE_METATYPE(replivo::NoticeKind)
