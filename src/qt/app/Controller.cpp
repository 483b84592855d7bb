#include "app/Controller.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/ThreadHandOver.h"
#include "engine/SpaceGuard.h"
#include "engine/StatusTexts.h"
#include "engine/StorageFolderFitness.h"
#include "platform/DataFolder.h"
#include "platform/DriveSpace.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/Permissions.h"
#include "platform/StorageWriter.h"
#include "platform/common/HistoryRecord.h"
#include "monitor/WatchPlan.h"

namespace replivo {

Controller::Controller(ControllerSetup setup, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      state_(platform::UserCollationLocale()),
      watcher_(this, setup_.startWatcher),
      queueFile_(state_, platform::JoinPath(setup_.dataFolder, "queue.dat"), log_),
      settingsFile_(setup_.settings, log_, setup_.clock ? setup_.clock : &ControllerSetup::Clock::now,
                    [this] { return state_.Closing || shutDown_; }) {
  qRegisterMetaType<CloneStep>();
  qRegisterMetaType<ScanStep>();
  qRegisterMetaType<AfterSave>();
  qRegisterMetaType<EngineSnapshot>();
  qRegisterMetaType<NoticeKind>();
  qRegisterMetaType<ControllerState>();
  if (!setup_.clock) setup_.clock = &ControllerSetup::Clock::now;
  // As the watcher reports paths: in full, whatever the working folder.
  dataFolder_ = platform::AbsolutePath(setup_.dataFolder);
  router_.SetDataFolder(dataFolder_);
  folderListPath_ = platform::JoinPath(setup_.dataFolder, "folders.dat");

  connect(&logPublisher_, &LogPublisher::LogLines, this, &Controller::LogLines);
  watcher_.SetReportsHandler([this](std::vector<platform::WatchReport>& reports) { OnReports(reports); });
  // What was asked meanwhile has run: its figures are shown.
  connect(&load_, &DataFilesLoad::Ended, this, &Controller::PublishTick);
  connect(&cloneWorkers_, &CloneWorkers::RunEnded, this, &Controller::OnCloneRunEnded);
  connect(&queueFile_, &QueueFileKeeper::Saved, this, &Controller::OnQueueSaved);
  connect(&watcher_, &FolderWatcher::ActivationEnded, this, &Controller::OnWatcherActivationEnded);

  publishTimer_.setInterval(kPublishIntervalMs);
  connect(&publishTimer_, &QTimer::timeout, this, &Controller::PublishTick);
  queueSaveTimer_.setInterval(1000);
  connect(&queueSaveTimer_, &QTimer::timeout, this, &Controller::QueueSaveTick);
  liveCloneTimer_.setSingleShot(true);
  connect(&liveCloneTimer_, &QTimer::timeout, this, &Controller::LiveCloneTick);
  connect(&reminder_, &ClockTimer::Due, this, &Controller::RemindOfQueue);
  storageLookTimer_.setInterval(setup_.storageLookInterval.value_or(std::chrono::milliseconds(kStorageLookMs)));
  connect(&storageLookTimer_, &QTimer::timeout, this, &Controller::StorageLookTick);
  thinningTimer_.setInterval(kThinningIntervalMs);
  connect(&thinningTimer_, &QTimer::timeout, this, &Controller::StartThinning);
  publishTimer_.start();
  queueSaveTimer_.start();
}

Controller::~Controller() { Shutdown(); }

// ---- Start-up and shutdown ----

void Controller::Start() {
  Log(texts::kStarting);
  try {
    platform::CreatePrivateFolderPath(setup_.dataFolder);
  } catch (const platform::FileError& failure) {
    Log(failure.what());
  }
  ShowStatus(texts::kLoadingQueue);
  // A queue file of millions of lines takes seconds to read and sort: the window shows
  // meanwhile, and what needs the files waits for them.
  load_.Start([this](DataFiles& files) { LoadDataFiles(files); },
              [this](DataFiles files) { TakeDataFiles(std::move(files)); });
  PublishState();
}

void Controller::LoadDataFiles(DataFiles& loaded) {
  try {
    loaded.index = OpenChangeMarks(setup_.dataFolder, [log = &log_](const std::string& line) { log->Log(line); });
    // Each run notes the copies it is writing in a file of its own; those a kill cut short
    // are removed here, as no later copy may replace them (their sources may be gone).
    for (std::size_t i = 0; i < CloneWorkers::kCount; ++i) {
      platform::RemoveNotedPartialCopies(CloneWorkers::PartialCopyNote(setup_.dataFolder, i));
    }
    loaded.partialCopiesRemoved = true;
    loaded.folders = platform::FileExists(folderListPath_) ? FolderList::Read(folderListPath_) : std::vector<std::string>{};
    if (setup_.beforeQueueLoad) setup_.beforeQueueLoad();
    if (platform::FileExists(queueFile_.Path())) state_.LoadQueueFile(queueFile_.Path());
    loaded.queueRead = true;
  } catch (const std::exception& failure) {
    loaded.failure = failure.what();
  }
}

void Controller::StartWorkers() {
  cloneWorkers_.Start(state_, *index_, cloneOptions_, log_, setup_.dataFolder);
  scanWorker_ = new ScanWorker(state_, *index_, cloneOptions_, log_, dataFolder_);
  scanWorker_->moveToThread(&scanThread_);
  connect(&scanThread_, &QThread::finished, scanWorker_, &QObject::deleteLater);
  connect(scanWorker_, &ScanWorker::Ended, this, &Controller::OnScanEnded, Qt::QueuedConnection);
  thinningWorker_ = new ThinningWorker(state_, log_);
  thinningWorker_->moveToThread(&thinningThread_);
  connect(&thinningThread_, &QThread::finished, thinningWorker_, &QObject::deleteLater);
  connect(thinningWorker_, &ThinningWorker::Ended, this, &Controller::OnThinningEnded, Qt::QueuedConnection);
  deletionRecorder_ = new DeletionRecorder(*index_, cloneOptions_, log_);
  deletionRecorder_->moveToThread(&deletionThread_);
  deletionThread_.start();
  queueFile_.StartWriter();
  // Copies and scans yield to what the user does.
  thinningThread_.start(QThread::LowPriority);
  thinningTimer_.start();
  scanThread_.start(QThread::LowPriority);
}

void Controller::TakeDataFiles(DataFiles loaded) {
  try {
    index_ = std::move(loaded.index);
    if (index_ && loaded.partialCopiesRemoved) StartWorkers();
    if (loaded.folders) {
      folders_.AssignSorted(std::move(*loaded.folders));
      FoldersTaken();
    }
    if (loaded.queueRead) ShowStatus(texts::kQueueLoaded);
    if (!loaded.failure.empty()) {
      // The start-up ends at the step that failed.
      Log(loaded.failure);
    } else {
      if (setup_.settings != nullptr) {
        const StoredCounters counters = setup_.settings->ReadCounters();
        state_.SetCounters(counters.queueSize, counters.cloneCount, counters.cloneSize);
      }
      Log(texts::kStarted);
    }
  } catch (const std::exception& failure) {
    Log(failure.what());
  }
  queueFile_.CountAsSaved();
  PublishTick();
}

bool Controller::WaitsForLoad(std::function<void()> command) { return load_.Defer(std::move(command)); }

void Controller::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  state_.Closing = true;
  state_.StopScan = true;
  state_.PauseQueue = true;
  publishTimer_.stop();
  queueSaveTimer_.stop();
  settingsFile_.StopTimer();
  liveCloneTimer_.stop();
  storageLookTimer_.stop();
  reminder_.Stop();
  thinningTimer_.stop();
  if (load_.Going()) {
    // Ended without a close: what the load read is dropped, the index closed as usual.
    index_ = load_.Abandon().index;
  }
  watcher_.SetActive(false);
  // A run ends after the file in hand, a scan after the entries of its step.
  cloneWorkers_.Quit();
  scanThread_.quit();
  // A thinning pass ends at its next step once it sees the close.
  thinningThread_.quit();
  // What the watch saw deleted is written before the end, unless the storage folder is
  // missing: then the next start's scan finds it.
  if (deletionRecorder_ != nullptr && deletionThread_.isRunning()) {
    InvokeOnThreadOf(deletionRecorder_, [recorder = deletionRecorder_] { recorder->RecordBeforeTheEnd(); },
                     Qt::BlockingQueuedConnection);
  }
  deletionThread_.quit();
  cloneWorkers_.Wait();
  scanThread_.wait();
  thinningThread_.wait();
  deletionThread_.wait();
  queueFile_.EndWriter();
  // A write of the settings under way ends first: the end writes them once more.
  settingsFile_.EndWriter();
  delete deletionRecorder_;
  deletionRecorder_ = nullptr;
  if (index_) index_->Flush();
  // The runs put the copies they had written in place as they ended, after the close wrote
  // the counters and the queue: those copies are counted and leave the queue only now.
  if (closeWroteCounters_) WriteCounters();
  if (closeSavedQueue_) SaveQueueFile();
  PublishLogLines();
}

// ---- Log, status and warnings ----

void Controller::Log(const std::string& line) { log_.Log(line); }

void Controller::ShowStatus(const std::string& text) { emit StatusChanged(QString::fromStdString(text)); }

void Controller::Warn(const std::string& status, const std::string& balloon, NoticeKind kind) {
  if (!status.empty()) ShowStatus(status);
  if (!balloon.empty()) emit Notice(texts::kProgramName, QString::fromStdString(balloon), kind);
  Log(!balloon.empty() ? balloon : status);
}

void Controller::WarnStorageMissingFor(RunOrigin origin) {
  // Said once until the storage folder is back or changed, unless the user asks.
  if (storage_.RunMetUnusable(origin)) WarnStorageMissing();
  LookForStorageFolder();
}

void Controller::LookForStorageFolder() {
  if (!storageLookTimer_.isActive()) storageLookTimer_.start();
  PublishState();
}

void Controller::StorageLookTick() {
  if (state_.Closing) {
    storageLookTimer_.stop();
    return;
  }
  if (!StorageFolderUsable()) return;
  storageLookTimer_.stop();
  StorageFolderFound();
  const std::optional<RunOrigin> origin = storage_.TakeWaitingRun();
  // A run the user paused stays paused, whatever comes back.
  if (origin && !pausedByUser_ && !cloneRunning_ && state_.QueueCount() > 0) {
    StartCloneRun(*origin);
  } else {
    ShowStatus({});
  }
}

void Controller::WarnStorageMissing() {
  // There, but every copy would land on its own source.
  if (const std::string refusal = StorageRefusal(); !refusal.empty()) {
    storage_.Raised(false);
    Warn(refusal, refusal, NoticeKind::Warning);
    return;
  }
  // A folder that was chosen and is gone (its drive unplugged, say) is named; choosing
  // one is asked for only where none was chosen.
  if (!platform::IsAbsolutePath(options_.storageFolder)) {
    storage_.Raised(false);
    Warn(texts::kSelectStorage, texts::kSelectStorage, NoticeKind::Warning);
    return;
  }
  storage_.Raised(true);
  const std::string missing = texts::kStorageFolderNotFound + options_.storageFolder;
  Warn(missing, missing, NoticeKind::Warning);
  emit StorageFolderMissing(QString::fromStdString(options_.storageFolder));
}

void Controller::WarnOfFoldersOthersCanWrite(bool storageUsable) {
  // Looked at once: the look may ask the system's user directory about a group.
  auto warn = [this](const char* text, const std::string& folder) {
    const std::string warning = text + folder;
    if (foldersLookedAtForWriters_.insert(warning).second && platform::OthersCanWrite(folder)) {
      Warn(warning, {}, NoticeKind::Warning);
    }
  };
  warn(texts::kDataFolderOthersCanWrite, dataFolder_);
  if (storageUsable) warn(texts::kStorageFolderOthersCanWrite, options_.storageFolder);
}

void Controller::StorageFolderFound() {
  const StorageWatch::Return back = storage_.Back();
  if (back.warned && platform::IsAbsolutePath(options_.storageFolder)) {
    Log(texts::kStorageFolderBack + options_.storageFolder);
    // Its versions waited as long as it was gone.
    StartThinning();
  }
  if (back.shownMissing) emit StorageFolderBack();
}

void Controller::PublishLogLines() { logPublisher_.Publish(); }

ControllerState Controller::StateNow() const {
  if (state_.Closing || shutDown_) return ControllerState::Closing;
  if (load_.Going()) return ControllerState::Loading;
  if (cloneRunning_) return ControllerState::Copying;
  // A pause asked for and not taken back by a start: by the user, or by a close the
  // program refused.
  if (state_.PauseQueue) return ControllerState::PausedByUser;
  if (storageLookTimer_.isActive()) return ControllerState::WaitingForStorage;
  if (scanRunning_) return ControllerState::Scanning;
  return ControllerState::Idle;
}

void Controller::PublishState() {
  published_ = StateNow();
  emit StateChanged(published_, Snapshot());
}

void Controller::PublishTick() {
  PublishLogLines();
  // A change no event marked (a timer's start, say) is published with the figures.
  if (StateNow() != published_) PublishState();
  // The figures come with the files; meanwhile the engine's lock is the load's.
  if (shutDown_ || load_.Going()) return;
  // The queued bytes are only an account: an empty queue holds none.
  state_.ZeroQueueSizeIfEmpty();
  const std::string twinsNotice = state_.TakeTwinsNotice();
  if (!twinsNotice.empty()) {
    ShowStatus(twinsNotice);
    twinsShown_ = true;
  }
  emit Published(state_.Snapshot());
  StartCopyingDuringScan();
}

void Controller::StartCopyingDuringScan() {
  // With real-time cloning on, what a scan finds is copied while the scan goes on, on
  // the other core, instead of after its end.
  if (!scanRunning_ || cloneRunning_ || pausedByUser_ || !options_.realTime || state_.Closing) return;
  if (state_.QueueCount() == 0 || storage_.WarningRaised()) return;
  StartCloneRun(RunOrigin::LiveCloning);
}

// ---- Options and folders ----

bool Controller::StorageFolderExists() const {
  // A folder where the storage folder's drive was mounted is not the storage folder.
  if (index_) return index_->FindStorageFolder(options_.storageFolder).present;
  return platform::IsAbsolutePath(options_.storageFolder) && platform::FolderExists(options_.storageFolder);
}

std::string Controller::StorageRefusal() const { return WhyCopiesWouldReplaceSources(options_.storageFolder, folders_.Folders()); }

bool Controller::StorageFolderUsable() const { return StorageFolderExists() && StorageRefusal().empty(); }

void Controller::ShareCloneOptions() {
  // Read anew for every file the running copy or scan takes.
  cloneOptions_.Set({.storageFolder = options_.storageFolder,
                     .resetMark = options_.resetMark,
                     .changedOnly = options_.changedOnly,
                     .keepVersions = options_.keepVersions,
                     .storageRefusal = StorageRefusal()});
}

void Controller::SetOptions(const EngineOptions& options) {
  const bool storageChanged = options.storageFolder != options_.storageFolder;
  options_ = options;
  ShareCloneOptions();
  router_.SetStorageFolder(platform::IsAbsolutePath(options.storageFolder) ? options.storageFolder : std::string());
  router_.SetSensitivity(options.sensitivity);
  if (storageChanged) {
    storage_.Changed();
    if (storage_.ShownMissing() && StorageFolderUsable()) StorageFolderFound();
  }
  emit OptionsChanged();
}

void Controller::SetFolders(std::vector<std::string> folders) {
  if (WaitsForLoad([this, folders]() mutable { SetFolders(std::move(folders)); })) return;
  folders_.Assign(std::move(folders));
  FoldersTaken();
}

void Controller::FoldersTaken() {
  // Whether the storage folder leads back to a listed folder.
  ShareCloneOptions();
  emit FoldersChanged();
}

void Controller::SaveFolderList() {
  // Never the list half read, or not yet read, over the file.
  if (WaitsForLoad([this] { SaveFolderList(); })) return;
  folders_.Save(folderListPath_);
}

void Controller::SaveAndWatchFolders() {
  SaveFolderList();
  SetUpMonitor();
}

void Controller::AddFolder(const std::string& folder) {
  if (WaitsForLoad([this, folder] { AddFolder(folder); })) return;
  if (folders_.Add(folder)) FoldersTaken();
  SaveAndWatchFolders();
}

void Controller::RemoveFolders(const std::vector<std::string>& folders) {
  if (WaitsForLoad([this, folders] { RemoveFolders(folders); })) return;
  folders_.Remove(folders);
  FoldersTaken();
  SaveAndWatchFolders();
}

void Controller::SaveFolderListAs(const std::string& path) {
  if (WaitsForLoad([this, path] { SaveFolderListAs(path); })) return;
  folders_.Save(path);
}

void Controller::OpenFolderList(const std::string& path) {
  if (WaitsForLoad([this, path] { OpenFolderList(path); })) return;
  folders_.AssignSorted(FolderList::Read(path));
  FoldersTaken();
}

// ---- The settings file and the user's edits ----

void Controller::RestoreOptions() {
  if (setup_.settings == nullptr) return;
  EngineOptions options = options_;
  WindowOptions window = windowOptions_;
  setup_.settings->ReadOptions(options, window);
  windowOptions_ = window;
  optionsRestored_ = true;
  SetOptions(options);
}

void Controller::SaveSettings(const WindowPlacement& placement) {
  if (setup_.settings == nullptr) return;
  setup_.settings->WritePlacement(placement);
  // Defaults that never took the stored options' place are no choice of the user's: they
  // never reach the memory copy, and so neither the file.
  if (optionsRestored_) setup_.settings->WriteOptions(options_, windowOptions_);
  settingsFile_.Arm();
}

bool Controller::SettingsSaveTick() { return settingsFile_.Tick(); }

std::optional<StoredPlacement> Controller::StoredWindowPlacement(const std::string& screenSuffix,
                                                                 std::int64_t pixelsPerInch) const {
  if (setup_.settings == nullptr) return std::nullopt;
  return setup_.settings->ReadPlacement(screenSuffix, pixelsPerInch);
}

bool Controller::FlushSettings() {
  if (settingsFile_.Flush()) return true;
  PublishTick();
  return false;
}

void Controller::SetOption(Option option, bool on) {
  EngineOptions options = options_;
  switch (option) {
    case Option::RealTime: options.realTime = on; break;
    case Option::ChangedOnly: options.changedOnly = on; break;
    case Option::ResetMark: options.resetMark = on; break;
    case Option::KeepVersions: options.keepVersions = on; break;
    case Option::StartMinimized: windowOptions_.startMinimized = on; break;
    case Option::LogVisible: windowOptions_.logVisible = on; break;
  }
  SetOptions(options);
  // Watching, or not, follows real-time cloning.
  if (option == Option::RealTime) SetUpMonitor();
}

void Controller::SetSensitivity(int level) {
  EngineOptions options = options_;
  options.sensitivity = level;
  SetOptions(options);
  SetUpMonitor();
}

void Controller::SetVersionMaxAgeDays(int days) {
  EngineOptions options = options_;
  options.versionMaxAgeDays = days;
  SetOptions(options);
}

void Controller::SetStorageFolder(const std::string& folder) {
  EngineOptions options = options_;
  options.storageFolder = folder;
  SetOptions(options);
}

bool Controller::StorageFolderChosen() const { return platform::IsAbsolutePath(options_.storageFolder); }

bool Controller::StorageFolderOnDisk() const {
  return StorageFolderChosen() && platform::FolderExists(options_.storageFolder);
}

void Controller::CreateStorageFolder() {
  platform::CreateFolderPath(options_.storageFolder);
  // A run that waits for the folder goes on.
  SetOptions(options_);
}

bool Controller::StartsAtLogin() const { return loginStart_.Exists(); }

void Controller::SetStartAtLogin(bool on) { loginStart_.Set(on); }

void Controller::SetUpMonitor() {
  if (WaitsForLoad([this] { SetUpMonitor(); })) return;
  ShowStatus(texts::kSettingUpMonitor);
  WatchPlan plan = PlanWatch(folders_.Folders(), options_.storageFolder, dataFolder_, options_.sensitivity, options_.realTime);
  for (const std::string& folder : plan.missing) Warn(texts::kFolderNotFound + folder, {}, NoticeKind::Warning);
  for (const std::string& folder : plan.insideStorage) Warn(texts::kFolderInsideStorage + folder, {}, NoticeKind::Warning);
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
  ShowStatus("Folder monitor watches " + std::to_string(count) + " directories.");
  emit MonitorChanged(watcher_.Active());
}

void Controller::OnWatcherActivationEnded(bool active, const QString& error) {
  if (!error.isEmpty()) Log(error.toStdString());
  emit MonitorChanged(active);
  if (catchUpScanWaits_) {
    catchUpScanWaits_ = false;
    StartScanOfListedFolders(true);
  }
}

void Controller::StartCatchUpScan() {
  if (WaitsForLoad([this] { StartCatchUpScan(); })) return;
  if (!options_.realTime || folders_.Empty() || scanRunning_) return;
  // What changes once the watches are in place is reported; what changed before, the scan
  // finds: it starts when the watcher is ready.
  if (watcher_.Activating()) {
    catchUpScanWaits_ = true;
    return;
  }
  StartScanOfListedFolders(true);
}

void Controller::CheckReadiness() {
  if (WaitsForLoad([this] { CheckReadiness(); })) return;
  SetUpMonitor();
  const bool storageUsable = StorageFolderUsable();
  if (!storageUsable) {
    WarnStorageMissing();
    LookForStorageFolder();
  }
  WarnOfFoldersOthersCanWrite(storageUsable);
  if (folders_.Empty()) Warn(texts::kSelectFoldersStatus, texts::kSelectFoldersBalloon, NoticeKind::Information);
}

// ---- Change reports ----

void Controller::OnReports(std::vector<platform::WatchReport>& reports) {
  if (load_.Going()) {
    // Taken in after the load, in the order they came.
    WaitsForLoad([this, waiting = std::move(reports)]() mutable { OnReports(waiting); });
    return;
  }
  RouteActions actions;
  bool overflow = false;
  for (const platform::WatchReport& report : reports) {
    switch (report.type) {
      case platform::WatchReport::Type::Change:
        router_.Route(report, actions);
        break;
      case platform::WatchReport::Type::Overflow:
        overflow = true;
        break;
      case platform::WatchReport::Type::Warning:
        actions.logLines.push_back(report.path1);
        break;
    }
  }
  for (std::string& line : actions.logLines) log_.Log(line);
  if (!actions.deletions.empty()) RecordReportedDeletions(std::move(actions.deletions));
  const std::size_t added = state_.EnqueueAll(actions.files, log_);
  bool folderAdded = false;
  for (const std::string& folder : actions.folders) folderAdded = state_.AddScanFolder(folder) || folderAdded;
  // Folders left on the list by a stopped scan are scanned at the next change too.
  if (folderAdded || !state_.ScanListEmpty()) StartScanWorker();
  if (overflow) OnOverflow();
  if (added > 0 && options_.realTime) {
    liveClone_.Queued(Now());
    ArmLiveCloneTimer();
  }
}

void Controller::RecordReportedDeletions(std::vector<std::string> paths) {
  // Without a storage folder there is no history to keep; a missing one is waited for by
  // the recorder, off this thread.
  if (deletionRecorder_ == nullptr || !StorageFolderChosen()) return;
  deletionRecorder_->Hand(std::move(paths), platform::HistoryNowNs());
}

void Controller::OnOverflow() {
  Log(texts::kOverflow);
  for (const std::string& folder : watcher_.Folders()) state_.AddScanFolder(folder);
  StartScanWorker();
}

// ---- Live cloning ----

void Controller::ArmLiveCloneTimer() {
  const std::optional<LiveCloneSchedule::Clock::time_point> due = liveClone_.DueAt();
  if (!due) return;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Now()).count();
  liveCloneTimer_.start(static_cast<int>(std::max<long long>(0, wait)));
}

void Controller::LiveCloneTick() {
  if (!liveClone_.Waiting()) return;
  if (!liveClone_.Due(Now())) {
    ArmLiveCloneTimer();
    return;
  }
  liveClone_.Taken();
  if (!options_.realTime || state_.Closing) return;
  // A running run takes the new entries; one that is ending looks again at its end.
  if (cloneRunning_) return;
  StartCloneRun(RunOrigin::LiveCloning);
}

// ---- Clone runs ----

void Controller::StartCloneRun(RunOrigin origin) {
  if (WaitsForLoad([this, origin] { StartCloneRun(origin); })) return;
  if (state_.Closing || !cloneWorkers_.Started()) return;
  if (origin == RunOrigin::User) pausedByUser_ = false;
  if (cloneRunning_) {
    // The run going on takes the entries; its end is then told as this start's would be.
    if (origin != RunOrigin::LiveCloning) runOrigin_ = origin;
    return;
  }
  // A run the user paused stays paused: live cloning and scan ends only queue.
  if (pausedByUser_) return;
  if (!StorageFolderUsable()) {
    // Nothing is copied to a place the user did not choose, nor over its own source.
    WarnStorageMissingFor(origin);
    return;
  }
  StorageFolderFound();
  runOrigin_ = origin;
  cloneRunning_ = true;
  state_.PauseQueue = false;
  state_.Cloning = true;
  state_.StartRunCount();
  twinsShown_ = false;
  liveClone_.Taken();
  ShowStatus(texts::kProcessingQueue);
  // A storage folder chosen since the window showed is looked at before copies go in.
  WarnOfFoldersOthersCanWrite(true);
  PublishState();
  emit CloneRunStarted();
  // A run the user or a scan started begins once the queue file holds the queue as it
  // was; live cloning saves often enough through the schedule.
  if (origin == RunOrigin::LiveCloning) {
    cloneWorkers_.Run();
  } else {
    queueFile_.SaveInBackground(AfterSave::StartCloneRun);
  }
}

void Controller::PauseCloneRun() {
  if (WaitsForLoad([this] { PauseCloneRun(); })) return;
  pausedByUser_ = true;
  state_.PauseQueue = true;
  PublishState();
}

void Controller::OnCloneRunEnded(CloneStep how) {
  // The run's last figures are still those of a run.
  PublishTick();
  cloneRunning_ = false;
  state_.Cloning = false;
  if (how == CloneStep::Finished) {
    // Every run ends on the status line; runs that live cloning started show no balloon.
    if (!twinsShown_) ShowStatus(texts::kQueueCompleteStatus);
    if (runOrigin_ != RunOrigin::LiveCloning) {
      emit Notice(texts::kProgramName, texts::kQueueCompleteBalloon, NoticeKind::Information);
    }
  } else if (how == CloneStep::StorageMissing) {
    WarnStorageMissingFor(runOrigin_);
  }
  PublishState();
  emit CloneRunEnded(how);
  if (how == CloneStep::Finished || how == CloneStep::Paused) ThinAfterRun();
  // Entries queued while the run was ending would otherwise wait for the next change.
  if (how == CloneStep::Finished && options_.realTime && state_.QueueCount() > 0) {
    liveClone_.Queued(Now());
    ArmLiveCloneTimer();
  }
}

// ---- Thinning ----

void Controller::StartThinning() {
  if (state_.Closing || thinningWorker_ == nullptr || !StorageFolderUsable()) return;
  if (!thinning_.Start(Now())) return;
  // Each pass reads the options as they are when it starts. The user's versions age out
  // also while no new ones are kept.
  QMetaObject::invokeMethod(
      thinningWorker_,
      [worker = thinningWorker_, folder = options_.storageFolder, maxAge = options_.versionMaxAgeDays] {
        worker->Run(folder, maxAge);
      },
      Qt::QueuedConnection);
}

bool Controller::StorageDriveShortOfRoom() const {
  const std::optional<platform::DriveSpace> space = platform::SpaceOfDrive(options_.storageFolder);
  return space && space->freeBytes < SpaceGuardFloor(space->totalBytes);
}

void Controller::ThinAfterRun() {
  // A pass reads the whole versions folder: after every short live run would be too often.
  if (thinning_.DueAfterRun(Now()) || StorageDriveShortOfRoom()) StartThinning();
}

void Controller::OnThinningEnded(qulonglong removed) {
  const bool again = thinning_.Ended();
  emit ThinningEnded(removed);
  if (again && !state_.Closing) StartThinning();
}

// ---- Scans ----

void Controller::StartScanOfListedFolders(bool logStart) {
  if (WaitsForLoad([this, logStart] { StartScanOfListedFolders(logStart); })) return;
  state_.AssignScanFolders(folders_.Folders());
  if (logStart) Log(texts::kStartingScan);
  StartScanWorker();
}

void Controller::StartScanWorker() {
  if (scanRunning_ || state_.Closing || scanWorker_ == nullptr) return;
  if (state_.ScanListEmpty()) return;
  scanRunning_ = true;
  state_.StopScan = false;
  state_.Scanning = true;
  PublishState();
  emit ScanStarted();
  QMetaObject::invokeMethod(scanWorker_, &ScanWorker::Run, Qt::QueuedConnection);
}

void Controller::StopScan() {
  if (WaitsForLoad([this] { StopScan(); })) return;
  state_.StopScan = true;
}

void Controller::OnScanEnded(ScanStep how) {
  scanRunning_ = false;
  state_.Scanning = false;
  state_.SetCurrentScanFolder({});
  if (how == ScanStep::Stopped) {
    Log(texts::kScanAborted);
    PublishState();
    emit ScanEnded(false);
    return;
  }
  // Folders reported while the scan was ending are scanned at once.
  if (!state_.ScanListEmpty() && !state_.Closing) {
    StartScanWorker();
    return;
  }
  Log(texts::kScanComplete);
  PublishState();
  emit ScanEnded(true);
  if (state_.QueueCount() == 0) {
    state_.PendingNotice = false;
    return;
  }
  state_.PendingNotice = true;
  if (options_.realTime) {
    StartCloneRun(RunOrigin::ScanEnd);
  } else {
    reminder_.Start(std::chrono::milliseconds(kReminderMs));
  }
}

void Controller::ReminderTick() {
  if (reminder_.Tick()) RemindOfQueue();
}

void Controller::RemindOfQueue() {
  // Cloned meanwhile, or being cloned: nothing to invite the user to.
  if (state_.QueueCount() == 0 || cloneRunning_) {
    if (state_.QueueCount() == 0) state_.PendingNotice = false;
    return;
  }
  if (options_.realTime) {
    StartCloneRun(RunOrigin::ScanEnd);
    return;
  }
  emit Notice(texts::kProgramName,
              QString::number(static_cast<qulonglong>(state_.QueueCount())) + texts::kFilesInQueueInvitation,
              NoticeKind::Information);
}

void Controller::BalloonClicked() {
  if (!state_.PendingNotice) return;
  state_.PendingNotice = false;
  if (!cloneRunning_) StartCloneRun(RunOrigin::User);
}

// ---- Small commands ----

void Controller::ClearQueue() {
  if (WaitsForLoad([this] { ClearQueue(); })) return;
  state_.ClearQueue();
  PublishTick();
}

void Controller::ResetCounters() {
  if (WaitsForLoad([this] { ResetCounters(); })) return;
  state_.ResetCounters();
  PublishTick();
}

void Controller::PauseMonitor() {
  if (WaitsForLoad([this] { PauseMonitor(); })) return;
  watcher_.SetActive(false);
  emit MonitorChanged(false);
}

void Controller::ResumeMonitor() {
  if (WaitsForLoad([this] { ResumeMonitor(); })) return;
  if (!watcher_.Folders().empty()) watcher_.ActivateInBackground();
}

// ---- Queue file and close ----

void Controller::SaveQueueFile() {
  if (!queueFile_.SaveHere()) saveFailed_ = true;
}

void Controller::WriteCounters() {
  if (setup_.settings == nullptr) return;
  const EngineSnapshot figures = state_.Snapshot();
  setup_.settings->WriteCounters({figures.queueSize, figures.cloneCount, figures.cloneSize});
}

void Controller::OnQueueSaved(AfterSave then, bool saved) {
  if (then != AfterSave::StartCloneRun || !cloneRunning_ || state_.Closing) return;
  if (saved) {
    cloneWorkers_.Run();
    return;
  }
  // A queue that cannot be kept is not worked off: the failure is in the log, and the run
  // ends before it began.
  OnCloneRunEnded(CloneStep::Paused);
}

bool Controller::QueueSaveTick() {
  if (state_.Closing || !queueFile_.WriterStarted() || load_.Going()) return false;
  if (!queueFile_.Due(Now())) return false;
  queueFile_.SaveInBackground(AfterSave::Nothing);
  return true;
}

bool Controller::Close(bool always) {
  state_.StopScan = true;
  state_.PauseQueue = true;
  state_.Closing = true;
  // The queue and the counters are saved as loaded, never half read; what was asked
  // meanwhile is done first, as it would have been.
  load_.Wait();
  WriteCounters();
  closeWroteCounters_ = true;
  const bool saved = SaveQueueFileNow();
  closeSavedQueue_ = saved;
  if (!saved && !always) {
    // The user's close is refused: the window stays and a later close tries again. The
    // timers go on as before: live cloning, the look for the storage folder and the
    // reminder still have their work to do.
    state_.Closing = false;
    queueFile_.ResumeWriter();
  } else {
    if (!saved) saveFailed_ = true;
    // No timer fired meanwhile: they run on this thread, as this does.
    liveCloneTimer_.stop();
    storageLookTimer_.stop();
    reminder_.Stop();
    settingsFile_.StopTimer();
  }
  PublishState();
  PublishLogLines();
  return saved;
}

bool Controller::SaveBeforeSessionEnd() {
  if (shutDown_) return !saveFailed_;
  load_.Wait();
  WriteCounters();
  const bool saved = SaveQueueFileNow();
  queueFile_.ResumeWriter();
  const bool flushed = FlushSettings();
  PublishLogLines();
  return saved && flushed;
}

bool Controller::SaveQueueFileNow() {
  queueFile_.PauseWriter();
  return queueFile_.SaveHere();
}

}  // namespace replivo
