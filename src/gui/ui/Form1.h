#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "engine/EngineState.h"
#include "app/StoredSettings.h"
#include "app/WorkerThread.h"
#include "engine/CloneIndex.h"
#include "engine/CloneOptions.h"
#include "platform/FolderReader.h"
#include "engine/QueueOperations.h"
#include "app/ShellNotify.h"
#include "ui/AnimatedPicture.h"
#include "ui/Form2.h"
#include "ui/GradientProgressBar.h"
#include "ui/Prompter.h"
#include "ui/TrayIcon.h"

namespace replivo {

// What the window needs from the program that builds it.
struct Form1Setup {
  std::string dataFolder;
  bool firstRun = false;  // the first plain argument was "firstrun"
  SettingsAccess* settings = nullptr;
  Prompter* prompter = nullptr;
  // The settings file held in memory: the window's placement and options.
  SettingsStore* store = nullptr;
  // False for a copy without a window: it is never shown, and neither is the tray icon.
  bool withWindow = true;
};

// The main window: a fixed, borderless panel over a designed background, with the folder
// list, the options, the queue and counter lines, the clone run's controls, the activity
// log and the tray icon. The engine's handlers keep their established names.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 765;
  static constexpr int kPictureHeight = 472;
  static constexpr int kLogHeight = 80;
  // The activity log keeps its newest lines only: a watcher that runs for weeks would
  // otherwise grow without end. Every line also goes to standard error.
  static constexpr int kLogLineLimit = 10000;

  explicit TForm1(const Form1Setup& setup, QWidget* parent = nullptr);
  ~TForm1() override;

  // Start-up and shutdown.
  void FormCreate();
  // After the event loop has ended: stops both workers, waiting while pumping events, then
  // releases the lists.
  void FormDestroy();
  // For a copy that is never shown: applies the settings and sets up the monitor as the
  // window's first show does.
  void StartWithoutWindow();
  // Runs the close as if its question had been answered Yes (a request from the system).
  void CloseWithoutQuestion();
  bool CloseAccepted() const { return closeAccepted_; }

  // The activity log: one line each, also written to standard error.
  void AppendLog(const QString& line);
  // The application-wide error path: a failure's message as one log line, no dialog.
  void JvAppEvents1Exception(const QString& message);
  // Runs a handler on the application-wide error path.
  template <class Handler>
  void Guarded(Handler&& handler) {
    try {
      handler();
    } catch (const std::exception& failure) {
      JvAppEvents1Exception(QString::fromStdString(failure.what()));
    }
  }

  // Connects a signal to a handler that runs on the application-wide error path.
  template <class Sender, class Signal>
  void ConnectHandler(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
  }

  // Handlers.
  void Timer1Timer();
  void CueTimerTimer();
  void btCloneClick();
  void Processqueue1Click();
  void Pausequeue1Click();
  void CounterTimer();
  void SpeedButton2Click();
  void SpeedButton5Click();
  void SpeedButton8Click();
  void SpeedButton9Click();
  void Label15Click();
  void Label25Click();
  void SpeedButton1Click();
  void Label3Click();
  void btResetClick();
  void SpeedButton10Click();
  void SpeedButton11Click();
  void JvPopupMenu1Popup();
  void ICOClick();
  void ICODblClick();
  void ICOBalloonHintClick();
  void LMDOneInstance1Custom();
  void ShowMainWindow();
  void HideMainWindow();
  void BalloonNotice(const QString& title, const QString& text, TrayIcon::BalloonKind kind);
  QString TooltipText() const;

  // Queues a file as the router and the scanner do, and lengthens the progress bar.
  EnqueueResult EnqueueFile(const std::string& path, std::int64_t size);

  // Once a second: saves the queue file when the queue has not changed for five seconds,
  // or has kept changing for ten, so that a crash loses little of it.
  void QueueSaveTick();

  // The clone worker's body and its steps on the UI thread.
  void TRExecute();
  void CloneStarted();
  void ClonePaused();
  void CloneCompleted();

  // ---- Monitor and scanner (Form1Monitor.cpp, Form1Scanner.cpp) ----
  // Rebuilds the watcher's folders and event set from the folder list, the sensitivity and
  // the real-time option.
  void SetupMonitor();
  // With real-time cloning on: a scan of every listed folder, once the window has first
  // been shown, finds the changes made while the program was not running.
  void StartCatchUpScan();
  void MONNotify(TShellNotify* Sender, TShellNotifyEvent Event, const std::string& Path1, const std::string& Path2);
  void PauseFolderMonitor1Click();
  void ResumeFolderMonitor1Click();
  // The watcher lost changes: every listed folder is scanned, whatever the sensitivity.
  void MONOverflow();
  void LiveCloneTimerTimer();

  // The folder scanner's body and its steps on the UI thread.
  void SCANNERExecute();
  void ScanStarted();
  void ScanNextFolder();
  void ScanCompleted();
  void ScanAborted();
  void ScanFolder(std::string folder);
  void btScanFolderClick();
  void Scanfoldersforchanges1Click();
  void SpeedButton12Click();

  TShellNotify MON;
  // Files queued by change events are cloned once the events have settled for this long.
  QTimer LiveCloneTimer;
  // ---- end of monitor and scanner ----

  // ---- Settings store and folder list (Form1Settings.cpp, Form1FolderList.cpp) ----
  // Captures the window's placement and stored options into the settings held in memory;
  // nothing reaches the disk.
  void SaveSettings();
  // Applies the settings held in memory to the window, then SaverRestorePlacement. Runs
  // at every show of the window.
  void RestoreSettings();
  // Sets up the monitor and warns about a missing storage folder or an empty folder list.
  void SaverRestorePlacement();
  // Writes the settings held in memory to the settings file; failures are ignored.
  void FlushSettings();

  void StorageDirChange();
  void SensBoxSelect();
  // The check boxes act when a mouse button pressed on them is released, wherever.
  void cbAutoCloneMouseUp();
  void cbCOMouseUp();
  void cbSAMouseUp();
  void cbMiniMouseUp();
  void cbAutoStartMouseUp();

  // Folder list: add, remove, save to a file, open from a file.
  void SpeedButton4Click();
  void SpeedButton3Click();
  void SpeedButton6Click();
  void SpeedButton7Click();
  // ---- end of settings store and folder list ----

  EngineState& State() { return state_; }
  SharedCloneOptions& CloneOptionsShared() { return cloneOptions_; }
  QString LogText() const { return LOG->toPlainText(); }

  // Controls, named as in the window's design.
  QLabel* Image1;
  QLabel* Label3;
  QToolButton* SpeedButton11;
  QToolButton* SpeedButton10;
  QToolButton* SpeedButton4;
  QToolButton* SpeedButton3;
  QToolButton* SpeedButton6;
  QToolButton* SpeedButton7;
  QListWidget* FolderList;
  QCheckBox* cbAutoClone;
  QComboBox* SensBox;
  QToolButton* SpeedButton9;
  QCheckBox* cbCO;
  QCheckBox* cbSA;
  QCheckBox* cbAutoStart;
  QCheckBox* cbMini;
  QLabel* Label1;
  QLineEdit* StorageDir;
  QToolButton* SpeedButton1;
  QFrame* Bevel1;
  QLabel* L_Cue;
  QPushButton* btScanFolder;
  QPushButton* btClone;
  QWidget* CPanel;
  GradientProgressBar* BARR;
  AnimatedPicture* ANIM;
  QLabel* LC;
  QLabel* L_Count;
  QToolButton* SpeedButton5;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton8;
  QToolButton* btReset;
  QLabel* LS;
  QLabel* STAT;
  QFrame* ScanPanel;
  QLabel* Image2;
  QLabel* Label2;
  QToolButton* SpeedButton12;
  QPlainTextEdit* LOG;
  QFrame* SensHelp;
  QLabel* Label15;
  QFrame* Help;
  QLabel* Label25;

  QTimer CueTimer;
  QTimer Timer1;
  QTimer Counter;
  WorkerThread TR;
  WorkerThread SCANNER;
  TrayIcon ICO;
  QMenu JvPopupMenu1;
  QAction* ShowReplivo1;
  QAction* Hidetotray1;
  QAction* Scanfoldersforchanges1;
  QAction* Processqueue1;
  QAction* Pausequeue1;
  QAction* Exitprogram1;
  QAction* PauseFolderMonitor1;
  QAction* ResumeFolderMonitor1;
  std::unique_ptr<TForm2> Form2;

  static const char* const kProductWebSite;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildBusyPanel();
  void BuildScanPanel();
  void BuildHelpPanels();
  void BuildTrayMenu();
  void ConnectHandlers();
  // Each defined beside the handlers it connects.
  void ConnectMonitorHandlers();
  void ConnectSettingsHandlers();
  bool FormCloseQuery();
  void FormClose();
  void FitToContent();
  void SetCloneImage(int index);
  // The window and tray as they are between clone runs.
  void ShowCloneIdle();
  void FillCountLines(const char* counterWord);
  // Hands a clone worker's log line or progress step to the UI thread, in order.
  void PostToUi(std::function<void()> work);
  bool StorageFolderExists() const;

  Form1Setup setup_;
  EngineState state_;
  SharedCloneOptions cloneOptions_;
  std::unique_ptr<CloneIndex> index_;
  bool closeWithoutQuestion_ = false;
  bool closeAccepted_ = false;
  QTimer queueSaveTimer_;
  std::uint64_t queueVersionSeen_ = 0;
  std::uint64_t queueVersionSaved_ = 0;
  int quietSeconds_ = 0;
  int unsavedSeconds_ = 0;  // since the queue first differed from the saved file

  // ---- monitor and scanner ----
  std::vector<std::string> FolderListLines() const;
  // A folder list line keeps the folder's name as its bytes: the text shown cannot hold a
  // name that is no UTF-8, and the folder would not be found under the text.
  void AddFolderListLine(const std::string& folder);
  void FillFolderList(const std::vector<std::string>& folders);
  static std::string FolderListLine(const QListWidgetItem* item);
  // Paths inside the storage folder are never queued, scanned or watched: copies would
  // be copied again, without end.
  bool InsideStorage(const std::string& path) const;
  void StartScanOfListedFolders(bool logStart);
  void PumpIfDue(bool now);
  bool IsFolderToEnter(const platform::FolderEntry& entry) const;
  // The window as it is between scans.
  void ShowScanIdle();
  std::chrono::steady_clock::time_point lastPump_;
  std::optional<platform::FolderIdentity> scanStorage_;  // the storage folder during a scan

  // ---- settings store and folder list ----
  void showEvent(QShowEvent* event) override;
  // Saves after a minimize to the tray, before the window is hidden.
  void ICOMinimizeToTray();
  // Runs the check box's mouse-up handler; installed on the check boxes.
  QObject* checkBoxReleases_ = nullptr;
  bool restoring_ = false;
  bool savedSinceRestore_ = false;
  QPoint minimizedPosition_{-1, -1};
  QString lastChosenFolder_;  // where the folder dialog starts
  // ---- end of settings store and folder list ----
};

}  // namespace replivo
