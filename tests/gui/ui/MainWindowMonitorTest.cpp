#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "WindowTestSupport.h"
#include "app/StoredSettings.h"
#include "engine/QueueOperations.h"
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
using testing::WriteFile;

class MonitorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  MonitorTest() {
    std::filesystem::create_directories(watched);
    std::filesystem::create_directories(storage);
    form = std::make_unique<MainWindow>(MainWindowSetup{folder / "data", false, &settings, &prompter});
    form->Start();
    form->StorageFolderEdit->setText(QString::fromStdString(storage));
    form->FolderList->addItem(QString::fromStdString(watched));
  }
  ~MonitorTest() override {
    if (form) form->Shutdown();
  }

  void Watch(int sensitivity) {
    form->SensitivityBox->setCurrentIndex(sensitivity);
    form->SetupMonitor();
    ASSERT_TRUE(form->MON.Active());
  }
  std::string Log() const { return form->LogText().toStdString(); }
  std::vector<std::string> Queue() {
    std::lock_guard lock(form->State().EngineLock);
    return form->State().FileQueue->Paths();
  }
  bool Idle() { return !form->State().Scanning && !form->SCANNER.HasThread() && !form->State().Cloning && !form->TR.HasThread(); }
  bool CopyHolds(const std::string& source, const std::string& contents) {
    return std::filesystem::exists(storage + source) && ReadFile(storage + source) == contents;
  }

  TempFolder folder;
  std::string watched = folder / "watched";
  std::string storage = folder / "storage";
  SettingsStore store;
  StoredSettings settings{store};
  ScriptedPrompter prompter;
  std::unique_ptr<MainWindow> form;
};

TEST_F(MonitorTest, SetUpWatchesTheListedFoldersThatExist) {
  form->FolderList->addItem(QString::fromStdString(folder / "missing"));
  form->SetupMonitor();
  EXPECT_TRUE(form->MON.Active());
  EXPECT_EQ(form->MON.PathList(), std::vector<std::string>{watched});
  EXPECT_EQ(form->StatusLine->text(), "Folder monitor watches 1 directories.");
  EXPECT_FALSE(form->SensitivityBox->isHidden());

  form->RealTimeBox->setChecked(false);
  form->SetupMonitor();
  EXPECT_FALSE(form->MON.Active());
  EXPECT_TRUE(form->SensitivityBox->isHidden());

  form->OnPauseMonitor();
  EXPECT_EQ(form->ScanStatusLine->text(), "Monitor paused !!");
  EXPECT_TRUE(form->ResumeMonitorAction->isVisible());
  form->OnResumeMonitor();  // whatever the real-time option says
  EXPECT_TRUE(form->MON.Active());
  EXPECT_EQ(form->ScanStatusLine->text(), "Monitor active");
  EXPECT_FALSE(form->ResumeMonitorAction->isVisible());
  form->OnTrayMenuAboutToShow();
  EXPECT_TRUE(form->PauseMonitorAction->isVisible());
}

TEST_F(MonitorTest, AFileWrittenInAWatchedFolderIsCopiedWithoutAClick) {
  Watch(1);
  WriteFile(watched + "/report.txt", "first draft");
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + "/report.txt", "first draft"); })) << Log();
  EXPECT_THAT(Log(), HasSubstr(" => " + watched + "/report.txt"));
  ASSERT_TRUE(PumpUntil([&] { return Idle() && Queue().empty(); }));
}

TEST_F(MonitorTest, ARenameQueuesTheOldPathAndCopiesTheNewOne) {
  WriteFile(watched + "/old.txt", "text");
  Watch(1);
  std::filesystem::rename(watched + "/old.txt", watched + "/new.txt");
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + "/new.txt", "text"); })) << Log();
  ASSERT_TRUE(PumpUntil([&] { return Idle() && Queue().empty(); }));
  EXPECT_THAT(Log(), HasSubstr("neRenameItem => " + watched + "/old.txt"));
  EXPECT_THAT(Log(), HasSubstr("File not found: " + watched + "/old.txt"));
}

TEST_F(MonitorTest, AtTheFolderLevelsANewFolderIsScannedAndCopied) {
  Watch(2);
  std::filesystem::create_directories(watched + "/new/sub");
  WriteFile(watched + "/new/sub/a.txt", "a");
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + "/new/sub/a.txt", "a"); })) << Log();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_THAT(Log(), HasSubstr("Folder scan complete"));
}

TEST_F(MonitorTest, AtTheFileLevelsFoldersAreNotScanned) {
  for (int level : {0, 1}) {
    Watch(level);
    const std::string name = "/folder" + std::to_string(level);
    std::filesystem::create_directories(watched + name);
    WriteFile(watched + name + "/a.txt", "a");
    ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + name + "/a.txt", "a"); })) << Log();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  }
  EXPECT_THAT(Log(), Not(HasSubstr("Folder scan")));
}

TEST_F(MonitorTest, AStorageFolderInsideAWatchedFolderCausesNoLoop) {
  storage = watched + "/backup";
  std::filesystem::create_directories(storage);
  form->StorageFolderEdit->setText(QString::fromStdString(storage));
  Watch(3);
  WriteFile(watched + "/a.txt", "a");
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + "/a.txt", "a"); })) << Log();
  // Give the copy's own events time to come back: they must be ignored.
  PumpUntil([] { return false; }, 2500);
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(Queue().empty());
  EXPECT_THAT(Log(), Not(HasSubstr(" => " + storage)));

  form->ChangedOnlyBox->setChecked(false);
  form->OnScanClicked();
  ASSERT_TRUE(PumpUntil([&] { return Idle() && Queue().empty(); }));
  EXPECT_FALSE(std::filesystem::exists(storage + storage));
}

TEST_F(MonitorTest, AnEndWhileAScanIsStartingStopsTheScan) {
  for (int i = 0; i < 30; ++i) {
    const std::string listed = folder / ("listed" + std::to_string(i));
    WriteFile(listed + "/file.txt", "x");
    form->FolderList->addItem(QString::fromStdString(listed));
  }
  form->RealTimeBox->setChecked(false);
  form->OnScanClicked();  // the scanner's first step waits for this thread
  form->CloseWithoutQuestion();
  form->Shutdown();
  EXPECT_THAT(Log(), HasSubstr("Folder scan aborted."));
  EXPECT_THAT(Log(), Not(HasSubstr("Folder scan complete")));
  form.reset();
}

TEST_F(MonitorTest, AScanWithTheMarkQueuesOnlyChangedFilesAndWithoutItAllFiles) {
  WriteFile(watched + "/a.txt", "a");
  WriteFile(watched + "/b.txt", "b");
  WriteFile(watched + "/.hidden.txt", "h");
  WriteFile(watched + "/.git/config", "not entered");
  std::filesystem::create_directory_symlink(watched, watched + "/loop");
  form->RealTimeBox->setChecked(false);
  form->OnScanClicked();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_EQ(Queue(), (std::vector<std::string>{watched + "/.hidden.txt", watched + "/a.txt", watched + "/b.txt"}));
  EXPECT_EQ(form->State().CurrentScanFolder, "");  // the scan line does not outlive the scan
  EXPECT_EQ(form->ScanStatusLine->text(), "Idle");
  EXPECT_TRUE(form->State().PendingNotice);
  EXPECT_TRUE(form->Counter.isActive());  // the reminder, since real time is off

  form->OnCloneClicked();
  ASSERT_TRUE(PumpUntil([&] { return Idle() && Queue().empty(); }));
  WriteFile(watched + "/b.txt", "b changed");
  form->OnScanClicked();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_EQ(Queue(), std::vector<std::string>{watched + "/b.txt"});

  form->ChangedOnlyBox->setChecked(false);
  form->OnScanClicked();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_EQ(Queue().size(), 3u);
}

TEST_F(MonitorTest, AStoppedScanKeepsTheRestAndALaterChangeScansIt) {
  const std::string second = folder / "second";
  WriteFile(second + "/late.txt", "late");
  WriteFile(watched + "/early.txt", "early");
  form->FolderList->addItem(QString::fromStdString(second));
  form->RealTimeBox->setChecked(false);
  {
    std::lock_guard lock(form->State().EngineLock);
    form->State().ScanList->Assign({watched, second});
  }
  // The scanner's steps, as its body runs them, with a stop after the first folder.
  form->ScanStarted();
  form->ScanNextFolder();
  form->OnStopScan();
  EXPECT_EQ(form->StopScanButton->text(), "Stopping...");
  form->ScanAborted();
  EXPECT_THAT(Log(), HasSubstr("Folder scan aborted."));
  EXPECT_EQ(form->CloneButton->text(), "Clone");
  {
    std::lock_guard lock(form->State().EngineLock);
    EXPECT_EQ(form->State().ScanList->Folders(), std::vector<std::string>{second});
  }

  form->RealTimeBox->setChecked(true);
  Watch(1);
  WriteFile(watched + "/trigger.txt", "t");
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(second + "/late.txt", "late"); })) << Log();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
}

TEST_F(MonitorTest, TheCatchUpScanFindsWhatChangedWhileTheProgramWasNotRunning) {
  WriteFile(watched + "/while-away.txt", "new");
  form->StartCatchUpScan();
  EXPECT_THAT(Log(), HasSubstr("Starting folder scan..."));
  ASSERT_TRUE(PumpUntil([&] { return CopyHolds(watched + "/while-away.txt", "new"); })) << Log();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
}

TEST_F(MonitorTest, AnOverflowScansEveryListedFolder) {
  WriteFile(watched + "/missed.txt", "m");
  Watch(0);  // would never scan a folder by itself
  form->RealTimeBox->setChecked(false);
  form->MONOverflow();
  ASSERT_TRUE(PumpUntil([&] { return Idle() && !Queue().empty(); }));
  EXPECT_EQ(Queue(), std::vector<std::string>{watched + "/missed.txt"});
}

TEST_F(MonitorTest, TheTrayScanCommandRefusesWhileAScanRuns) {
  form->State().Scanning = true;
  form->OnScanAction();
  EXPECT_EQ(prompter.informations, std::vector<QString>{"Scan is already running"});
  form->OnScanClicked();
  EXPECT_TRUE(form->State().StopScan);
  form->State().Scanning = false;
}

}  // namespace
}  // namespace replivo
