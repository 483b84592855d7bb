#pragma once

#include <QMenu>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

#include "app/Controller.h"
#include "ui/CloseQuestion.h"
#include "ui/Prompter.h"
#include "ui/QueueViewer.h"
#include "ui/RestoreWindow.h"
#include "ui/StorageFolderBox.h"
#include "ui/TrayIcon.h"
#include "ui/TrayPresenter.h"
#include "ui/WindowPlacer.h"

namespace replivo {

class ActivityLogView;
class ExcludedCopiesOffer;
class ExclusionsDialog;
class FirstBackupPanel;
class FolderListPanel;
class HelpPanel;
class OptionsPanel;
class RunPanel;
class ScanPanel;
class StatusLines;

// What the window needs from the program that builds it.
struct MainWindowSetup {
  bool firstRun = false;  // the first plain argument was "firstrun"
  Prompter* prompter = nullptr;
  // False for a copy without a window: it is never shown, and neither is the tray icon.
  bool withWindow = true;
};

// The main window: a fixed, borderless panel over a designed background, composed of the
// folder list, the options, the storage folder's row, the queue card, the status lines,
// the activity log, the scan and help panels, and the tray. A view of the controller: it
// wires its parts to what the controller publishes (the options and the folder list among
// it) and carries the user's commands and edits to it; the engine's decisions, the options
// and the data files are the controller's.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 765;
  static constexpr int kPictureHeight = 472;
  static constexpr int kLogHeight = 80;

  MainWindow(Controller& controller, const MainWindowSetup& setup, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Start-up: the controller's start, the folder list, the autostart box, the counters and
  // the first-run question.
  void Start();
  // After the event loop has ended: saves what the close did not and stops the engine.
  void Shutdown();
  // For a copy that is never shown: applies the settings as the window's first show does.
  void StartWithoutWindow();
  // With real-time cloning on: a scan of every listed folder finds the changes made while
  // the program was not running.
  void StartCatchUpScan();
  // Runs the close as if its question had been answered Yes (a request from the system):
  // it always ends the program.
  void CloseWithoutQuestion();
  bool CloseAccepted() const { return closeAccepted_; }
  // The user's session is about to end: the placement, the options, the counters and the
  // queue are written, as the close writes them, and everything goes on.
  void SaveBeforeSessionEnd();
  // A failure's message as one log line, no dialog.
  void ReportFailure(const QString& message);
  // A second start of the program asked for the window.
  void OnSecondStart();
  void ShowMainWindow();
  void HideMainWindow();

  Controller& Engine() { return controller_; }
  // The activity log's lines, also those waiting while it is hidden.
  QString LogText() const;
  // What the desktop shows of the program outside the window.
  TrayIcon& Tray() { return tray_.Icon(); }
  QMenu& TrayMenu() { return tray_.Menu(); }
  QueueViewer& QueueViewerWindow() { return *queueViewer_; }
  // The one exclusions dialog, made when first needed; shown by "Exclusions...".
  ExclusionsDialog& ExclusionsWindow();
  ExcludedCopiesOffer& ExcludedCopies() { return *excludedCopies_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Runs a handler on the window's error path.
  template <class Handler>
  void Guarded(Handler&& handler) {
    try {
      handler();
    } catch (const std::exception& failure) {
      ReportFailure(QString::fromStdString(failure.what()));
    }
  }
  // Runs the handler on the window's error path whenever the signal comes, with the
  // signal's values when it takes them.
  template <class Sender, class SignalOwner, class... Values, class Handler>
  void ConnectGuarded(Sender* sender, void (SignalOwner::*signal)(Values...), Handler handler) {
    connect(sender, signal, this, [this, handler](Values... values) {
      if constexpr (std::is_invocable_v<Handler, Values...>) Guarded([&] { handler(values...); });
      else Guarded(handler);
    });
  }

  void BuildParts();
  void ConnectParts();
  void ConnectController();
  void FitToContent();

  // What the window shows of the engine.
  void ShowFigures(const EngineSnapshot& figures);
  void ShowCloneRunStarted();
  // The window keeps what the controller publishes and asks it nothing back.
  void BindState(const ControllerState& state);
  // The first full backup offered, or no longer.
  void ShowFirstBackupOffer();
  // The activity line's words for what the engine does, when no scan shows its folder.
  QString ActivityText() const;
  void ShowCloneRunEnded(CloneStep how);
  void ShowScanEnded();
  void ShowStorageFolderMissing(const QString& folder);
  void ShowStorageFolderBack();
  // The folders that could not be watched, on the status line and in the tray.
  void ShowUnwatched();
  void ShowTrayWarning();
  void ShowTrayTooltip(std::size_t queued);
  // The full storage drive as the state tells it: the status line, the tray's warning and tooltip.
  void ShowStorageFull();
  // Sets the parts to the controller's options; the user's edits reach the controller
  // through the parts' signals, the program's own settings do not.
  void ShowOptions();
  StorageFolderBox::Note StorageFolderNote() const;

  // The user's commands.
  void OnCloneClicked();
  void OnTrayCommand(TrayPresenter::Command command);
  void ScanFromTray();
  void PauseMonitor(bool pause);
  void AddFolder(const QString& folder);
  void OpenStorageFolder();
  void CreateStorageFolder();
  // Opens the one restore window, or brings it to the front.
  void OpenRestoreWindow();
  void OpenExclusionsDialog();
  // "Exclude..." of a path picked in another window: the line for it, confirmed or edited
  // there, goes at the end of the list.
  void ExcludePath(QWidget* from, const std::string& path, bool isFolder);
  bool ConfirmClose();

  // Hands the window's placement to the controller, which stores it with the options in
  // the settings held in memory.
  void SaveSettings();
  // Places the window as stored, has the controller restore the stored options, then has
  // it set up the monitor and warn about a missing storage folder or an empty folder
  // list. Runs at every show of the window.
  void RestoreSettings();
  // Saves after a minimize to the tray, before the window is hidden.
  void MinimizeToTray();

  Controller& controller_;
  MainWindowSetup setup_;
  TrayPresenter tray_;
  WindowPlacer placer_;
  CloseQuestion closeQuestion_;

  FolderListPanel* folders_;
  OptionsPanel* options_;
  StorageFolderBox* storage_;
  RunPanel* run_;
  StatusLines* status_;
  ActivityLogView* log_;
  ScanPanel* scanPanel_;
  HelpPanel* sensitivityHelp_;
  HelpPanel* quickTips_;
  FirstBackupPanel* firstBackup_;
  QTimer* startMinimizedTimer_;
  std::unique_ptr<QueueViewer> queueViewer_;
  // Made at its first opening; the button and the tray menu open this one window.
  std::unique_ptr<RestoreWindow> restoreWindow_;
  // Before the dialog, which uses it.
  std::unique_ptr<ExcludedCopiesOffer> excludedCopies_;
  std::unique_ptr<ExclusionsDialog> exclusionsDialog_;

  bool closeWithoutQuestion_ = false;
  bool closeAccepted_ = false;
  bool pauseAsked_ = false;  // the clone button asked the running run to pause
  bool runPaused_ = false;   // the last run ended paused by the user, and files wait
  // What the controller is doing and its figures, as it last published them.
  ControllerState state_;
  bool monitorActive_ = false;  // as the controller last said
  bool savedSinceRestore_ = false;
  // The storage folder the user chose while it is missing; empty otherwise.
  QString missingStorageFolder_;
  // What the window says of the folders that could not be watched; empty while all are.
  QString unwatchedText_;
  // "Storage drive full: ..." while the copies wait for room, as the status line shows it.
  QString storageFullText_;
};

}  // namespace replivo
