#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "WindowTestSupport.h"
#include "app/ProgramSettings.h"
#include "support/SteppedClock.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::PumpUntil;
using testing::ReadFile;
using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;
using testing::WriteFile;

class MonitorTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object is built. The window is a fixture member, and Qt needs
  // its application object before a widget can exist.
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  MonitorTest() {
    std::filesystem::create_directories(watched);
    std::filesystem::create_directories(storage);
    form.Create({folder / "data", false, &settings, &prompter});
    ui().StorageFolderEdit()->setText(QString::fromStdString(storage));
    List(watched);
  }
  ~MonitorTest() override {
    if (form) form->Shutdown();
  }

  void Watch(int sensitivity) {
    ui().SensitivityBox()->setCurrentIndex(sensitivity);
    SetUpMonitor();
    ASSERT_TRUE(PumpUntil([&] { return form.Engine().MonitorActive(); }));
  }
  // The window hands the sensitivity to the controller, which sets up the monitor.
  void SetUpMonitor() {
    QComboBox* sensitivity = ui().SensitivityBox();
    emit sensitivity->activated(sensitivity->currentIndex());
  }
  // Adds a folder to the controller's list, without a set-up.
  void List(const std::string& listed) {
    std::vector<std::string> folders = form.Engine().Settings().Folders();
    folders.push_back(listed);
    form.Engine().Do(commands::SetFolders{folders});
  }
  std::string Log() {
    form.Engine().PublishTick();
    return form->LogText().toStdString();
  }
  std::vector<std::string> Queue() { return form.Engine().QueuedPaths(); }
  bool Queued(const std::string& path) {
    const std::vector<std::string> queued = Queue();
    return std::find(queued.begin(), queued.end(), path) != queued.end();
  }
  bool Idle() { return form.Idle(); }
  bool CopyHolds(const std::string& source, const std::string& contents) {
    return std::filesystem::exists(storage + source) && ReadFile(storage + source) == contents;
  }

  TempFolder folder;
  std::string watched = folder / "watched";
  std::string storage = folder / "storage";
  ProgramSettings settings;
  ScriptedPrompter prompter;
  WindowUnderTest form;
  // The window's controls, found anew for the window there is now.
  testing::MainWindowControls ui() const { return form.Controls(); }
};

TEST_F(MonitorTest, SetUpWatchesTheListedFoldersThatExist) {
  List(folder / "missing");
  SetUpMonitor();
  EXPECT_TRUE(PumpUntil([&] { return form.Engine().MonitorActive(); }));
  EXPECT_EQ(ui().StatusLine()->text(), "Folder monitor watches 1 directories.");
  EXPECT_FALSE(ui().SensitivityBox()->isHidden());

  ui().RealTimeBox()->setChecked(false);
  EXPECT_FALSE(form.Engine().MonitorActive());
  EXPECT_TRUE(ui().SensitivityBox()->isHidden());

  ui().MenuItem("Pause Folder Monitor")->trigger();
  EXPECT_EQ(ui().ScanStatusLine()->text(), "Monitor paused !!");
  EXPECT_TRUE(ui().MenuItem("Resume Folder Monitor")->isVisible());
  ui().MenuItem("Resume Folder Monitor")->trigger();  // whatever the real-time option says
  EXPECT_TRUE(PumpUntil([&] { return form.Engine().MonitorActive(); }));
  EXPECT_EQ(ui().ScanStatusLine()->text(), "Monitor active");
  EXPECT_FALSE(ui().MenuItem("Resume Folder Monitor")->isVisible());
  ui().OpenTrayMenu();
  EXPECT_TRUE(ui().MenuItem("Pause Folder Monitor")->isVisible());
}

// Folders that could not be watched are named where the user looks, not only in the log,
// and the tray shows its warning until they are watched.
TEST_F(MonitorTest, FoldersThatCouldNotBeWatchedAreNamedOnTheStatusLineAndInTheTray) {
  testing::SteppedClock clock;
  // Read on the thread that starts the watch.
  std::atomic<bool> watchersLeft = false;
  form.Create({.dataFolder = folder / "data",
               .settings = &settings,
               .prompter = &prompter,
               .clock = clock.Function(),
               .startWatcher = [&](const std::vector<std::string>& folders, TShellNotifyEvents events, platform::WakeOwner wake,
                                   const std::vector<std::string>& skipped, const platform::FolderFilter& excluded) {
                 if (!watchersLeft) throw platform::WatcherLimitError("Cannot start watching folders: no watcher left.");
                 return platform::StartChangeWatcher(folders, events, std::move(wake), skipped, excluded);
               }});
  ui().StorageFolderEdit()->setText(QString::fromStdString(storage));
  List(watched);
  SetUpMonitor();
  const QString text = "1 folder not watched (inotify limit): scanned every 5 minutes";
  ASSERT_TRUE(PumpUntil([&] { return ui().StatusLine()->text() == text; }));
  EXPECT_TRUE(form->Tray().Warning());
  EXPECT_EQ(form->Tray().Tooltip(), "Replivo\n\rNot watching 1 folder\n\r" + text + "\n\r0 files in queue");
  // A show of the window sets up the monitor, whose count of folders would hide it.
  form->hide();
  form->show();
  EXPECT_EQ(ui().StatusLine()->text(), text);
  ASSERT_TRUE(PumpUntil([&] { return !form.Engine().MonitorActivating(); }));

  watchersLeft = true;
  clock.Step(std::chrono::minutes(5));
  form.Engine().UnwatchedScanTick();
  ASSERT_TRUE(PumpUntil([&] { return form.Engine().MonitorActive(); }));
  EXPECT_FALSE(form->Tray().Warning());
  EXPECT_THAT(form->Tray().Tooltip().toStdString(),
              ::testing::AllOf(::testing::StartsWith("Replivo\n\rAll changes backed up ("),
                               ::testing::EndsWith(")\n\rClick to show/hide\n\r0 files in queue")));
  EXPECT_NE(ui().StatusLine()->text(), text);
  // The folder it took up is scanned.
  EXPECT_TRUE(PumpUntil([&] { return Idle(); }));
}

TEST_F(MonitorTest, AFileWrittenInAWatchedFolderIsCopiedWithoutAClick) {
  Watch(1);
  form->Tray().HideBalloon();
  WriteFile(watched + "/report.txt", "first draft");
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + "/report.txt", "first draft"); })) << Log();
  EXPECT_THAT(Log(), HasSubstr(" => " + watched + "/report.txt"));
  ASSERT_TRUE(PumpUntil([&] { return Idle() && Queue().empty(); }));
  // A run that live cloning started ends on the status line as every run does, without a balloon.
  EXPECT_FALSE(form->Tray().BalloonShown());
  EXPECT_EQ(ui().StatusLine()->text(), "Cue processing complete.");
}

// The old name is gone: it goes to the storage folder's history, not into the queue, where
// its copy would only find nothing.
TEST_F(MonitorTest, ARenameCopiesTheNewNameAndQueuesNothingForTheOld) {
  WriteFile(watched + "/old.txt", "text");
  Watch(1);
  std::filesystem::rename(watched + "/old.txt", watched + "/new.txt");
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + "/new.txt", "text"); })) << Log();
  ASSERT_TRUE(PumpUntil([&] { return Idle() && Queue().empty(); }));
  EXPECT_THAT(Log(), HasSubstr("neRenameItem => " + watched + "/old.txt"));
  EXPECT_THAT(Log(), Not(HasSubstr("File not found: ")));
}

TEST_F(MonitorTest, AtTheFolderLevelsANewFolderIsScannedAndCopied) {
  Watch(2);
  // Two folders are made at once and the file lies in the inner one. The scan in the log is what
  // sets this level apart; at levels 0 and 1 such a file is copied without one.
  std::filesystem::create_directories(watched + "/new/sub");
  WriteFile(watched + "/new/sub/a.txt", "a");
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + "/new/sub/a.txt", "a"); })) << Log();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_THAT(Log(), HasSubstr("Folder scan complete"));
}

// The file in a new folder is taken from its own report: once it is queued, a scan of the
// folder would have begun with the folder's report before it. Its copy, live cloning's
// part, is not waited for.
TEST_F(MonitorTest, AtTheFileLevelsFoldersAreNotScanned) {
  for (int level : {0, 1}) {
    Watch(level);
    const std::string file = watched + "/folder" + std::to_string(level) + "/a.txt";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteFile(file, "a");
    ASSERT_TRUE(PumpUntil([&] { return Queued(file) || CopyHolds(file, "a"); })) << Log();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  }
  EXPECT_THAT(Log(), Not(HasSubstr("Folder scan")));
}


TEST_F(MonitorTest, AScanWithTheMarkQueuesOnlyChangedFilesAndWithoutItAllFiles) {
  WriteFile(watched + "/a.txt", "a");
  WriteFile(watched + "/b.txt", "b");
  WriteFile(watched + "/.hidden.txt", "h");
  WriteFile(watched + "/.git/config", "a hidden folder is entered");
  std::filesystem::create_directory_symlink(watched, watched + "/loop");
  ui().RealTimeBox()->setChecked(false);
  ui().ScanButton()->click();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_EQ(Queue(), (std::vector<std::string>{watched + "/.git/config", watched + "/.hidden.txt", watched + "/a.txt",
                                               watched + "/b.txt"}));
  EXPECT_EQ(form.Engine().Snapshot().currentScanFolder, "");  // the scan line does not outlive the scan
  EXPECT_EQ(ui().ScanStatusLine()->text(), "Idle");
  EXPECT_TRUE(form.State().PendingNotice);  // the reminder follows, since real time is off

  ui().CloneButton()->click();
  ASSERT_TRUE(PumpUntil([&] { return Idle() && Queue().empty(); }));
  WriteFile(watched + "/b.txt", "b changed");
  ui().ScanButton()->click();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_EQ(Queue(), std::vector<std::string>{watched + "/b.txt"});

  ui().ChangedOnlyBox()->setChecked(false);
  ui().ScanButton()->click();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_EQ(Queue().size(), 4u);
}

// The stop button passes the stop on and says it was heard until the scan ends.
TEST_F(MonitorTest, TheStopButtonStopsTheScanAndSaysSoUntilItEnds) {
  WriteFile(watched + "/a.txt", "a");
  ui().RealTimeBox()->setChecked(false);
  ui().ScanButton()->click();
  ASSERT_TRUE(form.Engine().Scanning());
  ui().StopScanButton()->click();
  EXPECT_TRUE(form.State().StopScan);
  EXPECT_EQ(ui().StopScanButton()->text(), "Stopping...");
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_EQ(ui().StopScanButton()->text(), "Stop");
  EXPECT_EQ(ui().CloneButton()->text(), "Clone");
  QToolButton* stop = ui().StopScanButton();
  EXPECT_FALSE(stop->isVisibleTo(stop->window())) << "the scan panel is still shown";
}

TEST_F(MonitorTest, TheCatchUpScanFindsWhatChangedWhileTheProgramWasNotRunning) {
  // Written before the monitor exists, so no event reports it and the scan has to find it.
  WriteFile(watched + "/while-away.txt", "new");
  SetUpMonitor();
  form->StartCatchUpScan();
  // It starts once the watcher is ready, so that no change falls between the two.
  EXPECT_TRUE(PumpUntil([&] { return Log().find("Starting folder scan...") != std::string::npos; }));
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + "/while-away.txt", "new"); })) << Log();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
}


TEST_F(MonitorTest, TheTrayScanCommandRefusesWhileAScanRuns) {
  ui().RealTimeBox()->setChecked(false);
  ui().MenuItem("Scan folders for changes")->trigger();  // the window has not seen the scan end yet
  ASSERT_TRUE(form.Engine().Scanning());
  ui().MenuItem("Scan folders for changes")->trigger();
  EXPECT_EQ(prompter.informations, std::vector<QString>{"Scan is already running"});
  ui().ScanButton()->click();
  EXPECT_TRUE(form.State().StopScan);
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
}

}  // namespace
}  // namespace replivo
