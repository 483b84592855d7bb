#include "app/Controller.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include <QCoreApplication>

#include "app/StatusFile.h"
#include "engine/ExclusionList.h"
#include "engine/SpaceGuard.h"
#include "engine/StatusTexts.h"
#include "platform/DataFolder.h"
#include "platform/DriveSpace.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"

namespace replivo {

Controller::Controller(ControllerSetup setup, QObject* parent)
    : QObject(parent),
      setup_(std::move(setup)),
      // As the watcher reports paths: in full, whatever the working folder.
      dataFolder_(platform::AbsolutePath(setup_.dataFolder)),
      state_(platform::UserCollationLocale(), [this] { return Now(); }, setup_.wallClock),
      settings_({.settings = setup_.settings,
                 .folderListPath = platform::JoinPath(setup_.dataFolder, "folders.dat"),
                 .exclusionListPath = platform::JoinPath(setup_.dataFolder, kExclusionListFileName),
                 .dataFolderArgument = setup_.dataFolderArgument,
                 .clock = setup_.clock ? setup_.clock : &ControllerSetup::Clock::now,
                 .closing = [this] { return state_.Closing || shutDown_; }},
                log_),
      intake_(state_, notices_, log_, setup_.startWatcher, dataFolder_,
              setup_.clock ? setup_.clock : &ControllerSetup::Clock::now),
      queueFile_(state_, platform::JoinPath(setup_.dataFolder, "queue.dat"), log_) {
  qRegisterMetaType<CloneStep>();
  qRegisterMetaType<ScanStep>();
  qRegisterMetaType<AfterSave>();
  qRegisterMetaType<EngineSnapshot>();
  qRegisterMetaType<NoticeKind>();
  qRegisterMetaType<ControllerState>();
  qRegisterMetaType<Activity>();
  if (!setup_.clock) setup_.clock = &ControllerSetup::Clock::now;

  connect(&logPublisher_, &LogPublisher::LogLines, this, &Controller::LogLines);
  connect(&settings_, &UserSettings::OptionsChanged, this, &Controller::FollowOptions);
  // Whether the storage folder leads back to a listed folder, and what is excluded below them.
  connect(&settings_, &UserSettings::FoldersChanged, this, &Controller::ShareCloneOptions);
  connect(&settings_, &UserSettings::FoldersChanged, this, &Controller::FollowSetUp);
  connect(&settings_, &UserSettings::OptionsChanged, this, &Controller::FollowSetUp);
  connect(&settings_, &UserSettings::ExclusionsChanged, this, [this] {
    ShareCloneOptions();
    // An excluded folder is not watched; one taken back in is.
    if (!intake_.Watcher().Folders().empty()) Do(commands::SetUpMonitor{});
  });
  intake_.Watcher().SetReportsHandler([this](std::vector<platform::WatchReport>& reports) { OnReports(reports); });
  // What was asked meanwhile has run: its figures are shown.
  connect(&load_, &DataFilesLoad::Ended, this, &Controller::PublishTick);
  connect(&cloneWorkers_, &CloneWorkers::RunEnded, this, &Controller::OnCloneRunEnded);
  connect(&queueFile_, &QueueFileKeeper::Saved, this, &Controller::OnQueueSaved);
  connect(&intake_.Watcher(), &FolderWatcher::ActivationEnded, this, &Controller::OnWatcherActivationEnded);
  connect(&intake_, &ChangeIntake::MonitorChanged, this, &Controller::MonitorChanged);
  connect(&restoreJobs_, &RestoreJobs::RestoringChanged, this, &Controller::PublishState);
  connect(&intake_.Unwatched(), &UnwatchedScans::Changed, this, &Controller::PublishState);
  connect(&intake_.Unwatched(), &UnwatchedScans::ScansQueued, this, [this] { scans_.Run(); });

  publishTimer_.setInterval(kPublishIntervalMs);
  connect(&publishTimer_, &QTimer::timeout, this, &Controller::PublishTick);
  queueSaveTimer_.setInterval(1000);
  connect(&queueSaveTimer_, &QTimer::timeout, this, &Controller::QueueSaveTick);
  liveCloneTimer_.setSingleShot(true);
  connect(&liveCloneTimer_, &QTimer::timeout, this, &Controller::LiveCloneTick);
  connect(&scans_, &ScanRuns::Started, this, [this] {
    PublishState();
    emit ScanStarted();
  });
  connect(&scans_, &ScanRuns::Ended, this, [this](bool completed) {
    PublishState();
    emit ScanEnded(completed);
  });
  connect(&scans_, &ScanRuns::CopyAsked, this, &Controller::StartCloneRun);
  connect(&storage_, &StorageFolderCheck::LookDue, this, &Controller::StorageLookTick);
  connect(&room_, &StorageRoomCheck::LookDue, this, &Controller::StorageRoomTick);
  connect(&storage_, &StorageFolderCheck::LookingChanged, this, &Controller::PublishState);
  connect(&storage_, &StorageFolderCheck::Missing, this, &Controller::StorageFolderMissing);
  connect(&storage_, &StorageFolderCheck::Back, this, &Controller::StorageFolderBack);
  connect(&notices_, &Notices::StatusChanged, this, &Controller::StatusChanged);
  connect(&notices_, &Notices::Notice, this, &Controller::Notice);
  connect(&thinning_, &ThinningRuns::Due, this, &Controller::StartThinning);
  connect(&thinning_, &ThinningRuns::Ended, this, &Controller::OnThinningEnded);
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
  settings_.LoadExclusions();
  ShowStatus(texts::kLoadingQueue);
  // A queue file of millions of lines takes seconds to read and sort: the window shows
  // meanwhile, and what needs the files waits for them.
  load_.Start(
      [this, paths = DataFilePaths{setup_.dataFolder, settings_.FolderListPath(), queueFile_.Path()}](DataFiles& files) {
        ReadDataFiles(paths, state_, log_, setup_.beforeQueueLoad, files);
      },
              [this](DataFiles files) { TakeDataFiles(std::move(files)); });
  PublishState();
}

void Controller::StartWorkers() {
  cloneWorkers_.Start(state_, *index_, cloneOptions_, log_, setup_.dataFolder);
  scans_.StartWorker(*index_, cloneOptions_, log_, dataFolder_);
  thinning_.StartWorker(state_, log_);
  intake_.StartRecorder(*index_, cloneOptions_);
  queueFile_.StartWriter();
  // Copies, scans and thinning yield to what the user does.
}

void Controller::TakeDataFiles(DataFiles loaded) {
  try {
    index_ = std::move(loaded.index);
    storage_.SetIndex(index_.get());
    if (index_ && loaded.partialCopiesRemoved) StartWorkers();
    if (loaded.folders) settings_.TakeLoadedFolders(std::move(*loaded.folders));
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
  dataFilesTaken_ = true;
  FollowSetUp();
  if (!setup_.dataFolder.empty()) {
    statusFile_ = std::make_unique<StatusFileKeeper>(platform::JoinPath(dataFolder_, kStatusFileName));
    connect(statusFile_.get(), &StatusFileKeeper::WriteFailed, this,
            [this](const QString& message) { Log(message.toStdString()); });
  }
  PublishTick();
}

void Controller::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (statusFile_) statusFile_->Stop();
  state_.Closing = true;
  state_.StopScan = true;
  state_.PauseQueue = true;
  publishTimer_.stop();
  queueSaveTimer_.stop();
  settings_.StopSaveTimer();
  liveCloneTimer_.stop();
  storage_.StopLooking();
  room_.StopLooking();
  scans_.StopReminder();
  thinning_.StopTimer();
  if (load_.Going()) {
    // Ended without a close: what the load read is dropped, the index closed as usual.
    index_ = load_.Abandon().index;
  }
  intake_.Watcher().SetActive(false);
  restoreJobs_.Shutdown();
  // A run ends after the file in hand, a scan after the entries of its step.
  cloneWorkers_.Quit();
  scans_.Quit();
  // A thinning pass ends at its next step once it sees the close.
  thinning_.Quit();
  // What the watch saw deleted is written before the end, unless the storage folder is
  // missing: then the next start's scan finds it.
  intake_.EndRecorder();
  cloneWorkers_.Wait();
  scans_.Wait();
  thinning_.Wait();
  queueFile_.EndWriter();
  // A write of the settings under way ends first: the end writes them once more.
  settings_.EndWriter();
  if (index_) index_->Flush();
  // The runs put the copies they had written in place as they ended, after the close wrote
  // the counters and the queue: those copies are counted and leave the queue only now.
  if (closeWroteCounters_) WriteCounters();
  if (closeSavedQueue_) SaveQueueFile();
  PublishLogLines();
}

// ---- Log, status and warnings ----

void Controller::Log(const std::string& line) { notices_.Log(line); }

void Controller::ShowStatus(const std::string& text) { notices_.ShowStatus(text); }

void Controller::Warn(const std::string& status, const std::string& balloon, NoticeKind kind) {
  notices_.Warn(status, balloon, kind);
}

void Controller::StorageLookTick() {
  if (state_.Closing) {
    storage_.StopLooking();
    return;
  }
  if (!storage_.LookAgain()) return;
  StorageFolderFound();
  const std::optional<RunOrigin> origin = storage_.TakeWaitingRun();
  // A run the user paused stays paused, whatever comes back.
  if (origin && !pausedByUser_ && !cloneRunning_ && state_.QueueCount() > 0) {
    StartCloneRun(*origin);
  } else {
    ShowStatus({});
  }
}

void Controller::StorageRoomTick() {
  if (state_.Closing) {
    room_.StopLooking();
    return;
  }
  if (room_.LookAgain()) RoomFound(true);
}

void Controller::RoomFound(bool roomBack) {
  const std::optional<RunOrigin> origin = room_.End(roomBack);
  // A run the user paused stays paused, whatever comes back.
  if (origin && !pausedByUser_ && !cloneRunning_ && state_.QueueCount() > 0) {
    StartCloneRun(*origin);
  } else {
    ShowStatus({});
    PublishState();
  }
}

void Controller::ShowVersionsGaveWay() {
  for (const std::string& line : state_.Room.TakeGaveWay()) {
    emit Notice(texts::kProgramName, QString::fromStdString(line), NoticeKind::Warning);
  }
}

void Controller::StorageFolderFound() {
  // Its versions waited as long as it was gone.
  if (storage_.Found()) StartThinning();
}

void Controller::PublishLogLines() { logPublisher_.Publish(); }

Activity Controller::ActivityNow() const {
  if (state_.Closing || shutDown_) return Activity::Closing;
  if (load_.Going()) return Activity::Loading;
  if (restoreJobs_.Restoring()) return Activity::Restoring;
  if (cloneRunning_) return Activity::Copying;
  // A pause asked for and not taken back by a start: by the user, or by a close the
  // program refused.
  if (state_.PauseQueue) return Activity::PausedByUser;
  if (storage_.Looking() || room_.Waiting()) return Activity::WaitingForStorage;
  if (scans_.Running()) return Activity::Scanning;
  return Activity::Idle;
}

ControllerState Controller::StateNow() const {
  return {.activity = ActivityNow(),
          .copying = cloneRunning_,
          .scanning = scans_.Running(),
          .unwatched = intake_.Unwatched().Summary(),
          .firstBackupOffered = firstBackupOffered_,
          .storageFull = load_.Going() ? StorageFullSummary{} : room_.Summary(state_.Snapshot()),
          .figures = Snapshot(),
          .safety = safety_.Report(),
          .safetyFacts = safety_.Facts()};
}

void Controller::UpdateSafety() {
  // While the data files load, the queue is not yet known: nothing is said of it.
  if (load_.Going() || shutDown_) return;
  const EngineSnapshot figures = state_.Snapshot();
  SafetyFacts facts;
  facts.waiting = figures.queueCount;
  facts.waitingSince = figures.waitingSince;
  facts.allSafeAt = figures.allSafeAt;
  facts.paused = pausedByUser_ || ActivityNow() == Activity::PausedByUser;
  facts.unwatchedFolders = intake_.Unwatched().Summary().count;
  facts.realTime = settings_.Options().realTime;
  if (settings_.Options().storageFolder.empty()) {
    facts.storage = StorageTrouble::NotChosen;
  } else if (storage_.WarningRaised() || storage_.Looking()) {
    facts.storage = StorageTrouble::Missing;
  } else if (room_.Summary(figures).full) {
    facts.storage = StorageTrouble::Full;
  }
  safety_.Update(std::move(facts));
  if (const std::optional<std::string> line = safety_.TakeLogLine()) Log(*line);
  if (statusFile_) {
    statusFile_->Offer(StatusFileText({.processId = QCoreApplication::applicationPid(),
                                       .facts = safety_.Facts(),
                                       .queueBytes = figures.queueSize,
                                       .storageFolder = settings_.Options().storageFolder}));
  }
}

void Controller::PublishState() {
  UpdateSafety();
  published_ = StateNow();
  emit StateChanged(published_);
}

void Controller::PublishTick() {
  UpdateSafety();
  PublishLogLines();
  ShowVersionsGaveWay();
  // A change no event marked (a timer's start, say) is published with the figures.
  if (!StateNow().SameDoingsAs(published_)) PublishState();
  // The figures come with the files; meanwhile the engine's lock is the load's.
  if (shutDown_ || load_.Going()) return;
  // The queued bytes are only an account: an empty queue holds none.
  state_.ZeroQueueSizeIfEmpty();
  const std::string runNotice = state_.TakeRunNotice();
  if (!runNotice.empty()) {
    ShowStatus(runNotice);
    runNoticeShown_ = true;
  }
  emit Published(state_.Snapshot());
  StartCopyingDuringScan();
}

void Controller::StartCopyingDuringScan() {
  // With real-time cloning on, what a scan finds is copied while the scan goes on, on
  // the other core, instead of after its end.
  if (!scans_.Running() || cloneRunning_ || pausedByUser_ || !settings_.Options().realTime || state_.Closing) return;
  // Files still being written wait for the live schedule: a run now would only end.
  const std::optional<LiveCloneSchedule::Clock::time_point> ready = state_.EntryReadyAt();
  if (!ready || *ready > Now() || storage_.WarningRaised() || room_.Waiting()) return;
  StartCloneRun(RunOrigin::LiveCloning);
}

// ---- Options and folders ----

bool Controller::StorageFolderExists() const { return storage_.Exists(); }

std::string Controller::StorageRefusal() const { return storage_.Refusal(); }

bool Controller::StorageFolderUsable() const { return storage_.Usable(); }

void Controller::ShareCloneOptions() {
  const EngineOptions& options = settings_.Options();
  // Read anew for every file the running copy or scan takes.
  cloneOptions_.Set({.storageFolder = options.storageFolder,
                     .resetMark = options.resetMark,
                     .changedOnly = options.changedOnly,
                     .keepVersions = options.keepVersions,
                     .storageRefusal = StorageRefusal(),
                     .exclusions = settings_.Exclusions(),
                     .sizeLimitBytes = static_cast<std::int64_t>(options.sizeLimitMB) * 1024 * 1024});
  intake_.SetExclusions(settings_.Exclusions());
}

void Controller::FollowOptions(UserSettings::OptionsChange change) {
  const EngineOptions& options = settings_.Options();
  ShareCloneOptions();
  intake_.FollowOptions(options);
  if (change.storageFolder) {
    storage_.Changed();
    // Another drive may have room: the run that waited looks.
    if (room_.Waiting()) RoomFound(false);
    if (storage_.ShownMissing() && StorageFolderUsable()) StorageFolderFound();
  }
  // Watching, or not, follows real-time cloning.
  if (change.watch) Do(commands::SetUpMonitor{});
}

void Controller::FollowSetUp() {
  // Without a settings file the options are the defaults from the start.
  const bool optionsIn = settings_.OptionsRestored() || !settings_.HasSettingsFile();
  if (!dataFilesTaken_ || !optionsIn) return;
  const bool complete = !settings_.Folders().empty() && settings_.StorageFolderChosen();
  if (!firstBackup_.Started()) {
    firstBackup_.Start(complete);
    return;
  }
  if (!firstBackup_.SetUpChanged(complete)) return;
  firstBackupOffered_ = true;
  PublishState();
}

void Controller::AnswerFirstBackup(bool start) {
  firstBackupOffered_ = false;
  if (start) scans_.ScanFoldersThenCopy(settings_.Folders());
  PublishState();
}

void Controller::SaveAndWatchFolders() {
  settings_.SaveFolderList();
  SetUpMonitor();
}

void Controller::AddFolder(const std::string& folder) {
  settings_.AddFolder(folder);
  SaveAndWatchFolders();
}

void Controller::RemoveFolders(const std::vector<std::string>& lines) {
  settings_.RemoveFolders(lines);
  SaveAndWatchFolders();
}

bool Controller::FlushSettings() {
  if (settings_.Flush()) return true;
  PublishTick();
  return false;
}

// ---- Commands ----

void Controller::Do(ControllerCommand command) {
  // Never the list half read, or not yet read, over its file; nor a queue half put in place
  // worked on.
  if (load_.Defer([this, command] { Carry(command); })) return;
  Carry(command);
}

namespace {
template <class... Ways>
struct Overloaded : Ways... {
  using Ways::operator()...;
};
}  // namespace

void Controller::Carry(const ControllerCommand& command) {
  std::visit(Overloaded{
                 [this](const commands::StartCloneRun& c) { StartCloneRun(c.origin); },
                 [this](const commands::PauseCloneRun&) { PauseCloneRun(); },
                 [this](const commands::StartScan& c) { scans_.ScanFolders(settings_.Folders(), c.logStart); },
                 [this](const commands::StartCatchUpScan&) {
                   scans_.StartCatchUp(settings_.Folders(), intake_.Watcher().Activating());
                 },
                 [this](const commands::StopScan&) { scans_.Stop(); },
                 [this](const commands::StartFirstBackup&) { AnswerFirstBackup(true); },
                 [this](const commands::PutOffFirstBackup&) { AnswerFirstBackup(false); },
                 [this](const commands::CheckReadiness&) { CheckReadiness(); },
                 [this](const commands::SetUpMonitor&) { SetUpMonitor(); },
                 [this](const commands::ClearQueue&) {
                   state_.ClearQueue();
                   PublishTick();
                 },
                 [this](const commands::ResetCounters&) {
                   state_.ResetCounters();
                   PublishTick();
                 },
                 [this](const commands::PauseMonitor&) { PauseMonitor(); },
                 [this](const commands::ResumeMonitor&) { ResumeMonitor(); },
                 [this](const commands::SetFolders& c) { settings_.SetFolders(c.folders); },
                 [this](const commands::AddFolder& c) { AddFolder(c.folder); },
                 [this](const commands::RemoveFolders& c) { RemoveFolders(c.lines); },
                 [this](const commands::OpenFolderList& c) { settings_.OpenFolderList(c.path); },
                 [this](const commands::SaveFolderListAs& c) { settings_.SaveFolderListAs(c.path); },
             },
             command);
}

void Controller::SetUpMonitor() { intake_.SetUp(settings_.Folders(), settings_.Options(), dataFolder_); }

void Controller::OnWatcherActivationEnded(bool active, const QString& error) {
  if (!error.isEmpty()) Log(error.toStdString());
  // After the reason: what it leaves unwatched.
  intake_.Unwatched().ActivationEnded(active);
  emit MonitorChanged(active);
  scans_.WatcherReady(settings_.Folders());
}

void Controller::CheckReadiness() {
  SetUpMonitor();
  storage_.CheckAtShow();
  if (settings_.NoFolders()) Warn(texts::kSelectFoldersStatus, texts::kSelectFoldersBalloon, NoticeKind::Information);
}

// ---- Change reports ----

void Controller::OnReports(std::vector<platform::WatchReport>& reports) {
  if (load_.Going()) {
    // Taken in after the load, in the order they came.
    load_.Defer([this, waiting = std::move(reports)]() mutable { OnReports(waiting); });
    return;
  }
  const ChangeIntake::Taken taken = intake_.Take(reports, settings_.StorageFolderChosen());
  if (taken.scan) scans_.Run();
  if (taken.files > 0 && settings_.Options().realTime) {
    liveClone_.Queued(Now());
    ArmLiveCloneTimer();
  }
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
  // A run that would find every file still being written waits for the first to settle.
  if (!cloneRunning_) liveClone_.FirstReadyAt(state_.EntryReadyAt());
  if (!liveClone_.Due(Now())) {
    ArmLiveCloneTimer();
    return;
  }
  liveClone_.Taken();
  if (!settings_.Options().realTime || state_.Closing) return;
  // A running run takes the new entries; one that is ending looks again at its end.
  if (cloneRunning_) return;
  StartCloneRun(RunOrigin::LiveCloning);
}

// ---- Clone runs ----

void Controller::StartCloneRun(RunOrigin origin) {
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
    storage_.RunMetUnusable(origin);
    return;
  }
  if (room_.Waiting()) {
    // Copies are not tried file after file against a full drive; the user may ask all the
    // same, after freeing room, say.
    if (origin != RunOrigin::User) {
      room_.RunWaits(origin);
      return;
    }
    room_.End(false);
  }
  // While a restore is under way the copies wait for its end.
  if (!restoreJobs_.Admit(StorageJob::CloneRun, origin)) return;
  StorageFolderFound();
  runOrigin_ = origin;
  cloneRunning_ = true;
  state_.PauseQueue = false;
  state_.Cloning = true;
  state_.StartRunCount();
  runNoticeShown_ = false;
  liveClone_.Taken();
  ShowStatus(texts::kProcessingQueue);
  // A storage folder chosen since the window showed is looked at before copies go in.
  storage_.WarnOfFoldersOthersCanWrite(true);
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
  pausedByUser_ = true;
  state_.PauseQueue = true;
  PublishState();
}

void Controller::OnCloneRunEnded(CloneStep how) {
  // The run's last figures are still those of a run.
  PublishTick();
  cloneRunning_ = false;
  state_.Cloning = false;
  // Taken whatever the end: a close or a pause that weighed more leaves it for no one.
  const std::optional<DriveFullMet> full = state_.Room.TakeFull();
  restoreJobs_.CloneRunEnded(how == CloneStep::Paused, runOrigin_);
  if (how == CloneStep::Finished) {
    // Every run ends on the status line; runs that live cloning started show no balloon.
    if (!runNoticeShown_) ShowStatus(texts::kQueueCompleteStatus);
    if (runOrigin_ != RunOrigin::LiveCloning) {
      emit Notice(texts::kProgramName, texts::kQueueCompleteBalloon, NoticeKind::Information);
    }
  } else if (how == CloneStep::StorageMissing) {
    storage_.RunMetUnusable(runOrigin_);
  } else if (how == CloneStep::StorageFull && full) {
    room_.RunMetFull(runOrigin_, *full, state_.Snapshot());
  }
  PublishState();
  emit CloneRunEnded(how);
  if (how == CloneStep::Finished || how == CloneStep::Paused) ThinAfterRun();
  // Entries queued while the run was ending would otherwise wait for the next change.
  if (how == CloneStep::Finished && settings_.Options().realTime && state_.QueueCount() > 0) {
    liveClone_.Queued(Now());
    ArmLiveCloneTimer();
  }
}

// ---- Thinning ----

void Controller::StartThinning() {
  if (state_.Closing || !thinning_.Started() || !StorageFolderUsable()) return;
  // Not while a restore is under way: it starts at the restore's end.
  if (!restoreJobs_.Admit(StorageJob::Thinning)) return;
  // Each pass reads the options as they are when it starts. The user's versions age out
  // also while no new ones are kept.
  thinning_.Run(settings_.Options().storageFolder, settings_.Options().versionMaxAgeDays);
}

bool Controller::StorageDriveShortOfRoom() const {
  const std::optional<platform::DriveSpace> space = platform::SpaceOfDrive(settings_.Options().storageFolder);
  return space && space->freeBytes < SpaceGuardFloor(space->totalBytes);
}

void Controller::ThinAfterRun() {
  // A pass reads the whole versions folder: after every short live run would be too often.
  if (thinning_.DueAfterRun() || StorageDriveShortOfRoom()) StartThinning();
}

void Controller::OnThinningEnded(qulonglong removed, bool again) {
  restoreJobs_.ThinningEnded();
  emit ThinningEnded(removed);
  if (again && !state_.Closing) StartThinning();
}

// ---- Scans ----

void Controller::BalloonClicked() {
  if (!state_.PendingNotice) return;
  state_.PendingNotice = false;
  if (!cloneRunning_) StartCloneRun(RunOrigin::User);
}

// ---- Small commands ----

void Controller::PauseMonitor() {
  intake_.StopWatching();
  emit MonitorChanged(false);
}

void Controller::ResumeMonitor() {
  if (!intake_.Watcher().Folders().empty()) intake_.Watcher().ActivateInBackground();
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
    storage_.StopLooking();
    room_.StopLooking();
    scans_.StopReminder();
    settings_.StopSaveTimer();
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
