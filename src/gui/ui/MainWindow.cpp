#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QShowEvent>

#include <initializer_list>
#include <optional>
#include <vector>

#include "engine/ExclusionChoices.h"
#include "engine/StatusTexts.h"
#include "ui/ActivityLogView.h"
#include "ui/Artwork.h"
#include "ui/ExcludedCopiesOffer.h"
#include "ui/ExclusionsDialog.h"
#include "ui/FirstBackupPanel.h"
#include "ui/FolderListPanel.h"
#include "ui/Fonts.h"
#include "ui/HelpPanel.h"
#include "ui/OptionsPanel.h"
#include "ui/PanelPalette.h"
#include "ui/RunPanel.h"
#include "ui/ScanPanel.h"
#include "ui/StatusLines.h"
#include "ui/WindowFrame.h"

namespace replivo {

MainWindow::MainWindow(Controller& controller, const MainWindowSetup& setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      controller_(controller),
      setup_(setup),
      tray_(this),
      placer_(*this),
      closeQuestion_(setup.prompter) {
  setWindowTitle("Replivo");
  setWindowIcon(ui::WindowIcon());
  setFont(ui::FamilyFont("Arial", 8));
  setAutoFillBackground(true);
  setContextMenuPolicy(Qt::CustomContextMenu);

  BuildParts();
  // Its panels lie over the light picture: they keep light colours and dark text; the
  // dialogs it opens follow the desktop's palette.
  ui::UsePanelPalette(*this);
  queueViewer_ = std::make_unique<QueueViewer>(
      [this] { return QueueViewer::Contents{controller_.QueuedPaths(), controller_.Snapshot().queueVersion}; });
  excludedCopies_ = std::make_unique<ExcludedCopiesOffer>(ExcludedCopiesOffer::Setup{
      setup_.prompter,
      [this] {
        const UserSettings& settings = controller_.Settings();
        return settings.StorageFolderOnDisk() ? settings.Options().storageFolder : std::string();
      },
      [this] { return controller_.Settings().Exclusions(); },
      [this](const std::string& line) { ReportFailure(QString::fromStdString(line)); }});
  FitToContent();
  ConnectParts();
  ConnectController();
  if (setup_.withWindow) tray_.Icon().Show();
  startMinimizedTimer_->start();
}

MainWindow::~MainWindow() {
  // ~QWidget closes the window after this part of the object is gone, and the box that has
  // the focus then reports its edit as finished: nothing may reach the handlers any more.
  disconnect(&controller_, nullptr, this, nullptr);
  // The windows of their own, too.
  for (QObject* window : std::initializer_list<QObject*>{queueViewer_.get(), restoreWindow_.get(), exclusionsDialog_.get(),
                                                         excludedCopies_.get()}) {
    if (window != nullptr) disconnect(window, nullptr, this, nullptr);
  }
  for (QObject* child : findChildren<QObject*>()) {
    disconnect(child, nullptr, this, nullptr);
    disconnect(&controller_, nullptr, child, nullptr);
  }
}

void MainWindow::BuildParts() {
  // First: it lies behind the parts, and they fit their controls to their texts as its
  // style draws them.
  auto* frame = new WindowFrame(*this, QSize(kWidth, kPictureHeight));
  ConnectGuarded(frame, &WindowFrame::MinimizeAsked, [this] { HideMainWindow(); });
  ConnectGuarded(frame, &WindowFrame::CloseAsked, [this] { close(); });
  folders_ = new FolderListPanel(setup_.prompter, this);
  options_ = new OptionsPanel(this);
  storage_ = new StorageFolderBox(setup_.prompter, [this] { return StorageFolderNote(); }, this);
  run_ = new RunPanel(this);
  status_ = new StatusLines(this);
  log_ = new ActivityLogView(this);
  log_->setGeometry(0, kPictureHeight, 764, kLogHeight);
  log_->SetShown(false);
  scanPanel_ = new ScanPanel(this);
  sensitivityHelp_ = HelpPanel::SensitivityHelp(this);
  quickTips_ = HelpPanel::QuickTips(this);
  firstBackup_ = new FirstBackupPanel(this);
  for (QWidget* part : std::initializer_list<QWidget*>{folders_, options_, storage_, run_, status_})
    frame->ShowsBackground(part);
  // Tab goes through the parts as they were built: the folders, the options, the storage
  // folder, the queue; the header's controls come last.
  frame->PutHeaderLastInTabOrder();

  startMinimizedTimer_ = new QTimer(this);
  startMinimizedTimer_->setObjectName("StartMinimizedTimer");
  startMinimizedTimer_->setInterval(2500);
  startMinimizedTimer_->setSingleShot(true);
}

void MainWindow::ConnectParts() {
  ConnectGuarded(startMinimizedTimer_, &QTimer::timeout, [this] {
    if (controller_.Settings().OptionsOfWindow().startMinimized) HideMainWindow();
  });

  // A failing list file ends each command at that step (the window's error path logs it):
  // the list keeps what the command did to it, and the monitor is left as it was.
  ConnectGuarded(folders_, &FolderListPanel::AddChosen, [this](const QString& folder) { AddFolder(folder); });
  ConnectGuarded(folders_, &FolderListPanel::RemoveAsked,
                 [this](const std::vector<std::string>& folders) { controller_.Do(commands::RemoveFolders{folders}); });
  ConnectGuarded(folders_, &FolderListPanel::SaveChosen,
                 [this](const QString& file) { controller_.Do(commands::SaveFolderListAs{file.toStdString()}); });
  ConnectGuarded(folders_, &FolderListPanel::OpenChosen, [this](const QString& file) {
    if (!file.isEmpty()) controller_.Do(commands::OpenFolderList{file.toStdString()});
    SaveSettings();
  });

  // Each edit of an option is applied, and saved with the window's placement.
  ConnectGuarded(options_, &OptionsPanel::OptionToggled, [this](UserSettings::Option option, bool on) {
    controller_.Settings().SetOption(option, on);
    SaveSettings();
  });
  ConnectGuarded(options_, &OptionsPanel::SensitivityChosen, [this](int level) {
    controller_.Settings().SetSensitivity(level);
    SaveSettings();
  });
  ConnectGuarded(options_, &OptionsPanel::VersionAgeChosen, [this](int days) {
    controller_.Settings().SetVersionMaxAgeDays(days);
    SaveSettings();
  });
  ConnectGuarded(options_, &OptionsPanel::StartAtLoginToggled, [this](bool on) { controller_.Settings().SetStartAtLogin(on); });
  // As high as its wrapped lines need, and inside the window.
  ConnectGuarded(options_, &OptionsPanel::SensitivityHelpAsked,
                 [this] { sensitivityHelp_->ShowWithin({328, 116}, kPictureHeight - 8); });
  ConnectGuarded(options_, &OptionsPanel::RestoreAsked, [this] { OpenRestoreWindow(); });
  ConnectGuarded(options_, &OptionsPanel::ExclusionsAsked, [this] { OpenExclusionsDialog(); });
  ConnectGuarded(queueViewer_.get(), &QueueViewer::ExcludeAsked, [this](const std::string& path, bool isFolder) {
    ExcludePath(queueViewer_.get(), path, isFolder);
  });

  ConnectGuarded(storage_, &StorageFolderBox::FolderFinished, [this](const QString& text) {
    // The next file copied goes to the folder as it reads now.
    controller_.Settings().SetStorageFolder(text.toStdString());
    storage_->UpdateNote();
    SaveSettings();
  });
  ConnectGuarded(storage_, &StorageFolderBox::OpenAsked, [this] { OpenStorageFolder(); });
  ConnectGuarded(storage_, &StorageFolderBox::CreateAsked, [this] { CreateStorageFolder(); });

  ConnectGuarded(run_, &RunPanel::CloneClicked, [this] { OnCloneClicked(); });
  ConnectGuarded(run_, &RunPanel::ScanClicked, [this] {
    if (state_.scanning) controller_.Do(commands::StopScan{});
    else controller_.Do(commands::StartScan{true});
  });
  ConnectGuarded(run_, &RunPanel::ViewQueueClicked, [this] { queueViewer_->ShowQueue(this); });
  ConnectGuarded(run_, &RunPanel::ClearQueueClicked, [this] { controller_.Do(commands::ClearQueue{}); });
  ConnectGuarded(run_, &RunPanel::ShowLogClicked, [this] {
    controller_.Settings().SetOption(UserSettings::Option::LogVisible, !controller_.Settings().OptionsOfWindow().logVisible);
    SaveSettings();
  });
  ConnectGuarded(run_, &RunPanel::ResetCounterClicked, [this] { controller_.Do(commands::ResetCounters{}); });
  ConnectGuarded(firstBackup_, &FirstBackupPanel::StartAsked, [this] { controller_.Do(commands::StartFirstBackup{}); });
  ConnectGuarded(firstBackup_, &FirstBackupPanel::LaterAsked, [this] { controller_.Do(commands::PutOffFirstBackup{}); });
  ConnectGuarded(scanPanel_, &ScanPanel::StopAsked, [this] {
    controller_.Do(commands::StopScan{});
    scanPanel_->ShowStopping();
  });

  ConnectGuarded(&tray_, &TrayPresenter::CommandChosen, [this](TrayPresenter::Command command) { OnTrayCommand(command); });
  ConnectGuarded(&tray_, &TrayPresenter::MenuOpening, [this] {
    tray_.ShowMenuState(
        {isVisible(), state_.scanning, state_.copying, monitorActive_, state_.figures.queueCount});
  });
  connect(this, &QWidget::customContextMenuRequested, this, [this] { tray_.Menu().popup(QCursor::pos()); });
}

void MainWindow::ConnectController() {
  connect(&controller_, &Controller::LogLines, log_, &ActivityLogView::Append);
  connect(&controller_, &Controller::Published, this, &MainWindow::ShowFigures);
  connect(&controller_, &Controller::StatusChanged, status_, &StatusLines::ShowStatus);
  connect(&controller_, &Controller::Notice, this, [this](const QString& title, const QString& text, NoticeKind kind) {
    tray_.Icon().ShowBalloon(title, text,
                             kind == NoticeKind::Warning ? TrayIcon::BalloonKind::Warning : TrayIcon::BalloonKind::Information);
  });
  connect(&controller_, &Controller::CloneRunStarted, this, &MainWindow::ShowCloneRunStarted);
  connect(&controller_, &Controller::StateChanged, this, &MainWindow::BindState);
  connect(&controller_, &Controller::CloneRunEnded, this, &MainWindow::ShowCloneRunEnded);
  connect(&controller_, &Controller::ScanStarted, scanPanel_, &ScanPanel::ShowScanning);
  connect(&controller_, &Controller::ScanEnded, this, &MainWindow::ShowScanEnded);
  connect(&controller_, &Controller::MonitorChanged, this, [this](bool active) {
    monitorActive_ = active;
    options_->ShowSensitivityChoice(controller_.Settings().Options().realTime);
  });
  connect(&controller_, &Controller::StorageFolderMissing, this, &MainWindow::ShowStorageFolderMissing);
  connect(&controller_, &Controller::StorageFolderBack, this, &MainWindow::ShowStorageFolderBack);
  connect(&controller_.Settings(), &UserSettings::OptionsChanged, this, &MainWindow::ShowOptions);
  connect(&controller_.Settings(), &UserSettings::FoldersChanged, this, [this] { folders_->ShowFolders(controller_.Settings().Folders()); });
}

// ---- Start-up and shutdown ----

void MainWindow::Start() {
  // The hourglass must not outlive a failing step.
  struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  };
  quickTips_->move(8, 47);
  sensitivityHelp_->move(317, 116);
  tray_.Icon().SetTooltip(texts::kStarting);
  {
    WaitCursor waitCursor;
    controller_.Start();
    folders_->ShowFolders(controller_.Settings().Folders());
    // Shows the entry as it is; it is no choice to write back.
    options_->ShowStartAtLogin(controller_.Settings().StartsAtLogin());
  }
  // Loading, the tray keeps saying so; the figures come with the files.
  if (state_.activity != Activity::Loading) ShowFigures(state_.figures);
  if (setup_.firstRun && setup_.prompter != nullptr && setup_.prompter->Confirm(this, texts::kTipsQuestion)) {
    startMinimizedTimer_->stop();
    quickTips_->Show();
  }
}

// Restores the settings without showing anything.
void MainWindow::StartWithoutWindow() {
  Guarded([&] { RestoreSettings(); });
}

// The controller decides, once the folder list is loaded.
void MainWindow::StartCatchUpScan() { controller_.Do(commands::StartCatchUpScan{}); }

// The flag stays set, so closeEvent() skips the question and overrides a refusal. close() sends
// its event even while the window is hidden in the tray. A dialog still open runs its own loop,
// and closing it lets the code that waits for it return.
void MainWindow::CloseWithoutQuestion() {
  closeWithoutQuestion_ = true;
  close();
  // A question still open would hold up the close: the close has happened.
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

void MainWindow::SaveBeforeSessionEnd() {
  Guarded([&] { SaveSettings(); });
  controller_.SaveBeforeSessionEnd();
}

void MainWindow::Shutdown() {
  // Covers an end that did not pass through closeEvent(), where settings would be lost. The save
  // comes before the controller shuts down.
  if (!savedSinceRestore_) Guarded([&] { SaveSettings(); });
  controller_.Shutdown();
}

// Runs in three steps: the user may object, the settings are saved, and the controller is asked to
// close. An ignored event leaves the window open and the program running. When no question is
// wanted, a refusal by the controller no longer holds up the close.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!ConfirmClose()) {
    event->ignore();
    return;
  }
  // Guarded, so that a failing save does not break off the close, and done before the controller
  // closes.
  Guarded([&] { SaveSettings(); });
  if (!controller_.Close(closeWithoutQuestion_)) {
    if (!closeWithoutQuestion_) {
      // The window stays open; a later close runs the whole sequence again.
      event->ignore();
      return;
    }
  }
  // The quit is queued, not called directly, so the handling of this event is finished before the
  // loop ends.
  closeAccepted_ = true;
  event->accept();
  // The program lives in the tray: ending its event loop is the close's own decision.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool MainWindow::ConfirmClose() {
  // Asked only while a run goes that no pause was asked of.
  if (!state_.copying || pauseAsked_) return true;
  if (!closeWithoutQuestion_) {
    const CloseQuestion::Answer answer = closeQuestion_.Ask(this);
    // The run ended while the question was open: the close goes on as it would have
    // without a question.
    if (answer == CloseQuestion::Answer::Withdrawn) return true;
    if (answer == CloseQuestion::Answer::No) return false;
  }
  status_->ShowStatus(texts::kWaitingForCloneRun);
  return true;
}

// ---- What the window shows of the engine ----

void MainWindow::ReportFailure(const QString& message) {
  controller_.Log(message.toStdString());
  controller_.PublishTick();
}

QString MainWindow::LogText() const { return log_->Text(); }

void MainWindow::ShowFigures(const EngineSnapshot& figures) {
  state_.figures = figures;
  queueViewer_->QueueChanged(figures.queueVersion);
  run_->ShowFigures(figures, state_.copying, isVisible());
  if (runPaused_ && figures.queueCount == 0) {
    // Nothing waits any more (the queue was cleared): nothing is paused.
    runPaused_ = false;
    if (status_->ShowsPaused()) status_->ShowStatus(texts::kIdle);
    if (!state_.scanning) status_->ShowActivity(ActivityText());
  } else if (runPaused_ && status_->ShowsPaused()) {
    // The count follows the queue; a status shown since stays.
    status_->ShowPaused(figures.queueCount);
  }
  if (isVisible() && !figures.currentScanFolder.empty()) status_->ShowScanFolder(figures.currentScanFolder);
  // The tray cannot tell when the pointer is over its icon: the tooltip follows the queue.
  ShowTrayTooltip(figures.queueCount);
}

void MainWindow::ShowCloneRunStarted() {
  pauseAsked_ = false;
  runPaused_ = false;
  run_->ShowRunStarted(state_.figures.queueCount);
  tray_.ShowCopying();
  if (!state_.scanning) status_->ShowActivity(texts::kCopying);
}

void MainWindow::BindState(const ControllerState& state) {
  const bool restoringChanged = (state.activity == Activity::Restoring) != (state_.activity == Activity::Restoring);
  const bool unwatchedChanged = !(state.unwatched == state_.unwatched);
  const bool offerChanged = state.firstBackupOffered != state_.firstBackupOffered;
  const bool storageFullChanged = !(state.storageFull == state_.storageFull);
  const bool safetyChanged = !(state.safety == state_.safety);
  state_ = state;
  if (restoringChanged && !state_.scanning) status_->ShowActivity(ActivityText());
  if (offerChanged) ShowFirstBackupOffer();
  if (unwatchedChanged) ShowUnwatched();
  if (storageFullChanged) ShowStorageFull();
  if (safetyChanged) {
    status_->ShowSafety(QString::fromStdString(state_.safety.line), state_.safety.warning);
    ShowTrayWarning();
    ShowTrayTooltip(state_.figures.queueCount);
  }
}

void MainWindow::ShowFirstBackupOffer() {
  if (!state_.firstBackupOffered) {
    firstBackup_->hide();
    return;
  }
  // The quick tips would lie over it.
  quickTips_->hide();
  firstBackup_->Offer(controller_.Settings().Options().realTime);
}

QString MainWindow::ActivityText() const {
  if (state_.activity == Activity::Restoring) return texts::kRestoring;
  return state_.copying ? texts::kCopying : texts::kIdle;
}

void MainWindow::ShowUnwatched() {
  const QString shown = unwatchedText_;
  unwatchedText_ = StatusLines::UnwatchedText(state_.unwatched);
  if (!unwatchedText_.isEmpty()) {
    status_->ShowStatus(unwatchedText_);
  } else if (status_->Status() == shown) {
    // Said no longer: the line goes back to what goes on.
    status_->ShowStatus(state_.copying ? texts::kProcessingQueue : texts::kIdle);
  }
  ShowTrayWarning();
  ShowTrayTooltip(state_.figures.queueCount);
}

void MainWindow::ShowCloneRunEnded(CloneStep how) {
  pauseAsked_ = false;
  // The state the run's end left, published just before this.
  const EngineSnapshot figures = state_.figures;
  // Paused by the user, with files left: saying so, and how to go on, tells it apart from
  // a run that is still going or one with nothing left to do.
  runPaused_ = how == CloneStep::Paused && state_.activity == Activity::PausedByUser && figures.queueCount > 0;
  if (runPaused_) status_->ShowPaused(figures.queueCount);
  ShowFigures(figures);
  run_->ShowNoRun();
  tray_.ShowIdle();
  if (!state_.scanning) status_->ShowActivity(runPaused_ ? texts::kCopyingPaused : ActivityText());
  // The run may have backed up files the restore window has just put back.
  if (restoreWindow_) restoreWindow_->StorageFolderChanged();
  // The question about stopping the run has no reason left.
  closeQuestion_.Withdraw();
}

void MainWindow::ShowScanEnded() {
  scanPanel_->ShowEnded();
  if (!state_.copying) run_->ShowScanEnded();
  // Copying goes on after a scan while real-time cloning takes what it found.
  status_->ShowActivity(ActivityText());
}

void MainWindow::ShowStorageFolderMissing(const QString& folder) {
  missingStorageFolder_ = folder;
  storage_->UpdateNote();
  ShowTrayWarning();
  ShowTrayTooltip(state_.figures.queueCount);
}

void MainWindow::ShowStorageFolderBack() {
  missingStorageFolder_.clear();
  storage_->UpdateNote();
  ShowTrayWarning();
  ShowTrayTooltip(state_.figures.queueCount);
}

void MainWindow::ShowStorageFull() {
  const QString shown = storageFullText_;
  storageFullText_ = QString::fromStdString(StorageFullText(state_.storageFull));
  if (!storageFullText_.isEmpty()) {
    status_->ShowStatus(storageFullText_);
  } else if (status_->Status() == shown) {
    // Said no longer: the line goes back to what goes on.
    status_->ShowStatus(state_.copying ? texts::kProcessingQueue : texts::kIdle);
  }
  ShowTrayWarning();
  ShowTrayTooltip(state_.figures.queueCount);
}

void MainWindow::ShowTrayWarning() {
  tray_.Icon().SetWarning(!missingStorageFolder_.isEmpty() || !unwatchedText_.isEmpty() || state_.storageFull.full ||
                          state_.safety.warning);
}

void MainWindow::ShowTrayTooltip(std::size_t queued) {
  // The tooltip is short: the reason the last day's versions stay is in the status line.
  StorageFullSummary brief = state_.storageFull;
  brief.sparedRecent = false;
  tray_.Icon().SetTooltip(TrayPresenter::TooltipText(queued, missingStorageFolder_, runPaused_, unwatchedText_,
                                                     QString::fromStdString(StorageFullText(brief)),
                                                     QString::fromStdString(state_.safety.line)));
}

void MainWindow::ShowOptions() {
  options_->ShowOptions(controller_.Settings().Options(), controller_.Settings().OptionsOfWindow());
  const bool logVisible = controller_.Settings().OptionsOfWindow().logVisible;
  if (log_->isHidden() == logVisible) {
    log_->SetShown(logVisible);
    FitToContent();
  }
  // A text still being typed stays until the folder in effect changes.
  if (controller_.Settings().Options().storageFolder != storage_->Folder()) storage_->ShowFolder(controller_.Settings().Options().storageFolder);
}

StorageFolderBox::Note MainWindow::StorageFolderNote() const {
  // The folder in effect went away while in use (an unplugged drive): it is waited for.
  // Creating an empty folder in its place would take the copies meant for the drive.
  if (!missingStorageFolder_.isEmpty() && missingStorageFolder_ == storage_->FolderText())
    return StorageFolderBox::Note::NotAvailable;
  // Only a full path can be created; a folder that exists needs no note.
  if (controller_.Settings().StorageFolderChosen() && !controller_.Settings().StorageFolderOnDisk()) return StorageFolderBox::Note::NotFound;
  return StorageFolderBox::Note::None;
}

void MainWindow::FitToContent() { setFixedSize(kWidth, log_->isHidden() ? kPictureHeight : kPictureHeight + kLogHeight); }

// ---- The user's commands ----

void MainWindow::OnCloneClicked() {
  if (state_.copying) {
    controller_.Do(commands::PauseCloneRun{});
    pauseAsked_ = true;
    run_->ShowPausing();
    return;
  }
  controller_.Do(commands::StartCloneRun{RunOrigin::User});
}

void MainWindow::OnTrayCommand(TrayPresenter::Command command) {
  using Command = TrayPresenter::Command;
  switch (command) {
    case Command::ShowWindow: ShowMainWindow(); break;
    case Command::HideWindow: HideMainWindow(); break;
    case Command::ToggleWindow: isVisible() ? HideMainWindow() : ShowMainWindow(); break;
    case Command::Restore: OpenRestoreWindow(); break;
    case Command::Scan: ScanFromTray(); break;
    case Command::ProcessQueue: controller_.Do(commands::StartCloneRun{RunOrigin::User}); break;
    case Command::PauseQueue: controller_.Do(commands::PauseCloneRun{}); break;
    case Command::PauseMonitor: PauseMonitor(true); break;
    case Command::ResumeMonitor: PauseMonitor(false); break;
    case Command::Exit: close(); break;
    case Command::BalloonClicked:
      controller_.BalloonClicked();
      tray_.Icon().HideBalloon();
      break;
  }
}

void MainWindow::ScanFromTray() {
  if (state_.scanning) {
    if (setup_.prompter != nullptr) setup_.prompter->Information(this, "Scan is already running");
    return;
  }
  controller_.Do(commands::StartScan{false});
}

void MainWindow::PauseMonitor(bool pause) {
  if (pause) controller_.Do(commands::PauseMonitor{});
  else controller_.Do(commands::ResumeMonitor{});
  status_->ShowActivity(pause ? texts::kMonitorPaused : texts::kMonitorActive);
  tray_.ShowMonitorPaused(pause);
}

void MainWindow::AddFolder(const QString& folder) {
  controller_.Do(commands::AddFolder{folder.toStdString()});
  if (!setup_.firstRun) return;
  // Without a storage folder a scan finds files that cannot be copied anywhere.
  const QString scan = "\"" + run_->ScanButtonText() + "\" to scan this folder for files";
  tray_.Icon().ShowBalloon("Folder added",
                           controller_.Settings().StorageFolderChosen() ? "Press " + scan
                                                             : "Choose a storage folder with the \"...\" button, then press " + scan,
                           TrayIcon::BalloonKind::Information);
}

void MainWindow::OpenStorageFolder() {
  if (setup_.prompter == nullptr) return;
  // Only an existing folder is handed to the desktop's file manager.
  if (!controller_.Settings().StorageFolderOnDisk()) {
    setup_.prompter->Warning(this, "Error", "Please select an existing directory first.");
    return;
  }
  const QString folder = storage_->FolderText();
  if (!setup_.prompter->OpenFolder(folder))
    setup_.prompter->Warning(this, "Error", "The folder exists, but no file manager could open it: " + folder);
}

// Creates the storage folder the box names, which does not exist yet.
void MainWindow::CreateStorageFolder() {
  try {
    controller_.Settings().CreateStorageFolder();
  } catch (const std::exception& failure) {
    ReportFailure(QString::fromStdString(failure.what()));
    if (setup_.prompter != nullptr) setup_.prompter->Error(this, QString::fromStdString(failure.what()));
  }
  storage_->UpdateNote();
}

void MainWindow::OpenRestoreWindow() {
  // What the storage folder holds is read anew at every opening: copies and versions
  // come and go while the window is closed.
  if (!restoreWindow_) {
    restoreWindow_ = std::make_unique<RestoreWindow>(controller_.Restores(), setup_.prompter);
    ConnectGuarded(restoreWindow_.get(), &RestoreWindow::ExcludeAsked, [this](const std::string& path, bool isFolder) {
      ExcludePath(restoreWindow_.get(), path, isFolder);
    });
  }
  if (!restoreWindow_->isVisible() && !controller_.Restores().Restoring())
    restoreWindow_->ShowFolders(controller_.Settings().Options().storageFolder, controller_.Settings().Folders());
  restoreWindow_->show();
  restoreWindow_->raise();
  restoreWindow_->activateWindow();
}

ExclusionsDialog& MainWindow::ExclusionsWindow() {
  if (!exclusionsDialog_) exclusionsDialog_ = std::make_unique<ExclusionsDialog>(controller_.Settings(), *excludedCopies_, setup_.prompter);
  return *exclusionsDialog_;
}

void MainWindow::OpenExclusionsDialog() {
  ExclusionsDialog& dialog = ExclusionsWindow();
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
}

void MainWindow::ExcludePath(QWidget* from, const std::string& path, bool isFolder) {
  if (setup_.prompter == nullptr) return;
  QStringList choices;
  for (const std::string& choice : ExclusionChoicesFor(path, isFolder)) choices << QString::fromStdString(choice);
  const QString line = setup_.prompter->EditLine(
      from, "Exclude from backup",
      "Stop backing up " + QString::fromStdString(path) +
          "?\nThis line goes at the end of the exclusions. Pick a wider one, or edit it, to exclude more:",
      choices, "Exclude");
  if (line.trimmed().isEmpty()) return;
  std::vector<std::string> lines = controller_.Settings().ExclusionLines();
  lines.push_back(line.toStdString());
  ExclusionsWindow().ChangeList(std::move(lines), from);
}

// ---- The window shown, hidden and moved ----

void MainWindow::ShowMainWindow() {
  // show() alone would leave a minimized window minimized. Raising and activating then bring it in
  // front of other windows, as far as the desktop allows.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void MainWindow::HideMainWindow() { hide(); }

void MainWindow::OnSecondStart() {
  if (!setup_.withWindow) {
    controller_.Log("A second start asked for the window; this copy runs without one.");
    return;
  }
  tray_.Icon().Show();
  ShowMainWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once per show, before the window appears; the window system's own show events
  // (after a minimize, say) are no new show.
  if (event->spontaneous()) return;
  Guarded([&] { RestoreSettings(); });
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The event also comes when the window is restored or maximized, hence the second test. Going to
  // the tray is queued, so that the change of state is dealt with completely before the window is
  // hidden.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    // Minimizing sends the window to the tray instead.
    QMetaObject::invokeMethod(this, [this] { Guarded([&] { MinimizeToTray(); }); }, Qt::QueuedConnection);
  }
}

void MainWindow::MinimizeToTray() {
  // The window comes back from the tray as it was before the minimize, so that is the
  // state saved; a saved minimized state would send it straight back to the tray.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  SaveSettings();
  HideMainWindow();
  if (setup_.withWindow) tray_.Icon().Show();
}

// ---- The placement in the settings ----

void MainWindow::SaveSettings() {
  savedSinceRestore_ = true;
  controller_.Settings().SaveSettings(placer_.Placement());
}

void MainWindow::RestoreSettings() {
  if (!controller_.Settings().HasSettingsFile()) return;
  savedSinceRestore_ = false;
  const std::optional<StoredPlacement> placement =
      controller_.Settings().StoredWindowPlacement(WindowPlacer::ScreenSuffix(), WindowPlacer::PixelsPerInch());
  if (!placement) return;
  for (const std::string& failure : placement->failures) ReportFailure(QString::fromStdString(failure));
  placer_.Apply(*placement);

  controller_.Settings().RestoreOptions();
  // A text typed and never finished goes back to the folder in effect.
  storage_->ShowFolder(controller_.Settings().Options().storageFolder);
  controller_.Do(commands::CheckReadiness{});
  // The set-up's count of watched folders would hide it; a missing storage folder says more.
  if (!unwatchedText_.isEmpty() && missingStorageFolder_.isEmpty()) status_->ShowStatus(unwatchedText_);
}

}  // namespace replivo
