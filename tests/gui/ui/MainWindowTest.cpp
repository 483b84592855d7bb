#include "ui/MainWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <unistd.h>

#include <filesystem>

#include "WindowTestSupport.h"
#include "app/StoredSettings.h"
#include "platform/FileSystem.h"
#include "support/RecordingSink.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using testing::PumpUntil;
using testing::ReadFile;
using testing::RecordingSink;
using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;
using testing::WriteFile;

long LinesIn(const std::string& path) {
  const std::string text = ReadFile(path);
  return std::count(text.begin(), text.end(), '\n');
}

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void TearDown() override {
    if (form) {
      form->Shutdown();
      form.reset();
    }
  }

  void Create(bool firstRun = false) { form.Create({dataFolder, firstRun, &settings, &prompter}); }
  // Queues real files of the given sizes and points the window at a storage folder.
  std::vector<std::string> QueueFiles(int count, std::size_t size = 10) {
    std::vector<std::string> paths;
    RecordingSink sink;
    for (int i = 0; i < count; ++i) {
      const std::string path = folder / ("src/file" + std::to_string(i) + ".txt");
      WriteFile(path, std::string(size, 'x'));
      form.State().Enqueue(path, static_cast<std::int64_t>(size), sink);
      paths.push_back(path);
    }
    std::filesystem::create_directories(storage);
    form->StorageFolderEdit->setText(QString::fromStdString(storage));
    return paths;
  }
  std::size_t Queued() { return form.State().QueueCount(); }
  // Starts a run. Until the test pumps again the window has not seen its end, so the run
  // reads as going, whatever the worker did meanwhile.
  void StartRun() {
    form->OnCloneClicked();
    ASSERT_TRUE(form.Engine().Cloning());
    ASSERT_EQ(form->CloneButton->text(), "Pause");
  }
  bool RunEnded() { return form.RunEnded(); }
  bool LogHas(const std::string& text) {
    form.Engine().PublishTick();
    return form->LogText().toStdString().find(text) != std::string::npos;
  }

  TempFolder folder;
  std::string dataFolder = folder / "data";
  std::string storage = folder / "storage";
  SettingsStore store;
  StoredSettings settings{store};
  ScriptedPrompter prompter;
  WindowUnderTest form;
};

TEST_F(WindowTest, StartUpLoadsTheQueueReadsTheCountersAndFillsTheLines) {
  WriteFile(dataFolder + "/queue.dat", "/b\r\n/a\r\n/a\r\n/A\r\n");
  settings.WriteSettingInteger("queue_size", 1536);
  settings.WriteSettingInteger("clone_count", 7);
  settings.WriteSettingInteger("clone_size", 5368709120);
  Create();

  EXPECT_THAT(form->LogText().toStdString(), ::testing::StartsWith("Starting Replivo...\nReplivo started."));
  EXPECT_EQ(form->StatusLine->text(), "Queue loaded.");
  EXPECT_EQ(form->QueueLine->text(), "3 (1.50 Kb)");
  EXPECT_EQ(form->CounterLine->text(), "File operations: 7 (5.00 Gb)");
  EXPECT_EQ(form->Tray.Tooltip(), "Replivo\n\rClick to show/hide\n\r3 files in queue");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  form->CueTimerTimer();
  EXPECT_EQ(form->CounterLine->text(), "Files processed: 7 (5.00 Gb)");
}

TEST_F(WindowTest, StartWithWindowsIsCheckedExactlyWhenTheRunValueExists) {
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = oldConfig ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  Create();
  EXPECT_FALSE(form->AutostartBox->isChecked());
  form->Shutdown();
  WriteFile(folder / "config/autostart/Replivo.desktop", "[Desktop Entry]\n");
  Create();
  EXPECT_TRUE(form->AutostartBox->isChecked());
  if (oldConfig) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(WindowTest, AQueueFileThatCannotBeReadEndsStartUpAtThatStep) {
  // A socket in the queue file's place is there but cannot be opened, even by root.
  std::filesystem::create_directories(dataFolder);
  const int listener = testing::BindSocketAt(dataFolder + "/queue.dat");
  settings.WriteSettingInteger("clone_count", 7);
  Create();
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("Cannot open file \"" + dataFolder + "/queue.dat\""));
  EXPECT_THAT(form->LogText().toStdString(), ::testing::Not(HasSubstr("Replivo started.")));
  EXPECT_EQ(form->State().CloneCount, 0);  // the counters were not read
  EXPECT_EQ(form->StatusLine->text(), "Loading Queue...");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  close(listener);
}

TEST_F(WindowTest, TheFirstRunQuestionShowsTheTipsAndKeepsTheWindowUp) {
  prompter.answers = {true};
  Create(/*firstRun=*/true);
  EXPECT_EQ(prompter.questions, std::vector<QString>{"Do you want to see some quick tips?"});
  EXPECT_FALSE(form->QuickTips->isHidden());
  EXPECT_FALSE(form->StartMinimizedTimer.isActive());
}

TEST_F(WindowTest, NoAnswerToTheFirstRunQuestionLeavesTheStartAsUsual) {
  prompter.answers = {false};
  Create(/*firstRun=*/true);
  EXPECT_TRUE(form->QuickTips->isHidden());
  EXPECT_TRUE(form->StartMinimizedTimer.isActive());
  Create(/*firstRun=*/false);
  EXPECT_EQ(prompter.questions.size(), 1u);
}

TEST_F(WindowTest, ACloneRunCopiesEveryFileAndEndsWithItsBalloon) {
  Create();
  const std::vector<std::string> paths = QueueFiles(3);
  form->CloneButton->click();
  // The queue file is written before the run starts.
  EXPECT_EQ(ReadFile(dataFolder + "/queue.dat").size(), 3 * (paths[0].size() + 2));
  ASSERT_TRUE(PumpUntil([&] { return form->StatusLine->text() == "Cue processing complete."; }));
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));

  for (const std::string& path : paths) EXPECT_EQ(ReadFile(storage + path), std::string(10, 'x'));
  EXPECT_EQ(Queued(), 0u);
  EXPECT_EQ(form->State().CloneCount, 3);
  EXPECT_EQ(form->CloneButton->text(), "Clone now");
  EXPECT_EQ(form->CloneButton->property("imageIndex").toInt(), 0);
  EXPECT_TRUE(form->ProgressPanel->isHidden());
  EXPECT_TRUE(form->BusyAnimation->isHidden());
  EXPECT_TRUE(form->ProcessQueueAction->isVisible());
  EXPECT_FALSE(form->PauseQueueAction->isVisible());
  EXPECT_EQ(form->Tray.IconList().size(), 1u);
  EXPECT_FALSE(form->Tray.Cycling());
  EXPECT_TRUE(form->Tray.BalloonShown());
  EXPECT_EQ(form->Tray.BalloonText(), "Queue processing complete");
  EXPECT_EQ(form->Tray.BalloonIcon(), TrayIcon::BalloonKind::Information);
  EXPECT_EQ(form->ProgressBar->Position(), 3);
  EXPECT_EQ(form->ProgressBar->Text(), "100%");
}

TEST_F(WindowTest, TheProgressBarCountsTheCopiesOfTheRun) {
  Create();
  QueueFiles(200);
  StartRunAndHold();
  EXPECT_EQ(form->ProgressBar->Maximum(), 200);
  const int done = form->ProgressBar->Position();
  EXPECT_LT(done, 200);
  form->EnqueueFile("/queued/while/running", 1);
  EXPECT_EQ(form->ProgressBar->Maximum(), done + static_cast<int>(Queued()));
  form->OnPauseQueue();
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
}

TEST_F(WindowTest, PausingWithTheButtonEndsTheRunAfterTheFileInHand) {
  Create();
  QueueFiles(200);
  StartRunAndHold();
  EXPECT_FALSE(form->ProgressPanel->isHidden());
  EXPECT_EQ(form->CloneButton->property("imageIndex").toInt(), 1);
  EXPECT_EQ(form->Tray.IconList().size(), 8u);
  EXPECT_TRUE(form->Tray.Cycling());
  EXPECT_FALSE(form->ProcessQueueAction->isVisible());
  EXPECT_TRUE(form->PauseQueueAction->isVisible());
  EXPECT_EQ(form->StatusLine->text(), "Processing cue...");

  const std::size_t queuedAtPause = Queued();
  form->OnCloneClicked();
  EXPECT_EQ(form->CloneButton->text(), "Aborting...");
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  EXPECT_EQ(form->CloneButton->text(), "Clone now");
  EXPECT_EQ(form->StatusLine->text(), "Processing cue...");  // a pause leaves the status line
  EXPECT_TRUE(form->State().PauseQueue);
  // At most the file in hand was finished after the pause.
  EXPECT_GE(Queued() + 1, queuedAtPause);
  EXPECT_GT(Queued(), 0u);
  EXPECT_FALSE(form->Tray.BalloonShown());
}

TEST_F(WindowTest, PausingFromTheTrayLeavesTheCaptionUntilThePause) {
  Create();
  QueueFiles(200);
  StartRunAndHold();
  const std::size_t queuedAtPause = Queued();
  form->OnPauseQueue();
  EXPECT_EQ(form->CloneButton->text(), "Pause");
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  EXPECT_EQ(form->CloneButton->text(), "Clone now");
  EXPECT_GE(Queued() + 1, queuedAtPause);
  EXPECT_GT(Queued(), 0u);
}

TEST_F(WindowTest, AStorageFolderThatGoesAwayPausesTheRunAndKeepsTheEntries) {
  Create();
  QueueFiles(200);
  StartRunAndHold();
  std::filesystem::rename(storage, folder / "moved away");
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  EXPECT_EQ(form->CloneButton->text(), "Clone now");
  EXPECT_EQ(form->StatusLine->text(), "Please select a storage directory!");
  EXPECT_EQ(form->Tray.BalloonText(), "Please select a storage directory!");
  EXPECT_EQ(form->Tray.BalloonIcon(), TrayIcon::BalloonKind::Warning);
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("Storage folder not found: " + storage));
  EXPECT_GT(Queued(), 0u);
  EXPECT_FALSE(std::filesystem::exists(storage));
}

TEST_F(WindowTest, ProcessQueueNeverCopiesIntoAFolderThatWasNotChosen) {
  Create();
  QueueFiles(2);
  form->StorageFolderEdit->setText("Select storage directory...");
  form->OnProcessQueue();
  ASSERT_TRUE(PumpUntil([&] { return RunEnded() && form->CloneButton->text() == "Clone now"; }));
  EXPECT_EQ(Queued(), 2u);
  EXPECT_FALSE(std::filesystem::exists("Select storage directory..."));
  EXPECT_EQ(form->StatusLine->text(), "Please select a storage directory!");
}

TEST_F(WindowTest, TheCloneButtonWithoutAStorageFolderOnlySaysSo) {
  Create();
  form->StorageFolderEdit->setText(QString::fromStdString(folder / "missing"));
  form->OnCloneClicked();
  EXPECT_EQ(form->StatusLine->text(), "Please select a storage directory!");
  EXPECT_EQ(form->Tray.BalloonIcon(), TrayIcon::BalloonKind::Warning);
  EXPECT_FALSE(form->TR.HasThread());
  EXPECT_FALSE(std::filesystem::exists(dataFolder + "/queue.dat"));
}

TEST_F(WindowTest, AQueueFileThatCannotBeWrittenStopsTheStartWithALogLine) {
  Create();
  QueueFiles(1);
  std::filesystem::create_directories(dataFolder + "/queue.dat/inside");
  form->CloneButton->click();
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("Cannot create file \"" + dataFolder + "/queue.dat\""));
  EXPECT_FALSE(form->TR.HasThread());
  EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(WindowTest, TheCloseAsksOnlyWhileTheButtonReadsPause) {
  Create();
  QueueFiles(200);
  StartRunAndHold();
  prompter.answers = {false};
  EXPECT_FALSE(form->close());
  EXPECT_EQ(prompter.questions, std::vector<QString>{"Stop current operations?"});
  EXPECT_FALSE(form->State().Closing);

  prompter.answers = {true};
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(form->State().Closing);
  EXPECT_FALSE(form->CueTimer.isActive());
  EXPECT_EQ(form->StatusLine->text(), "Waiting for Clone thread to finish...");
  form->Shutdown();
  EXPECT_FALSE(form->TR.HasThread());
  // The entries not copied are in the saved queue file, so they are copied after the next start.
  EXPECT_FALSE(ReadFile(dataFolder + "/queue.dat").empty());
  form.reset();
}

TEST_F(WindowTest, ACloseInAnyOtherStateAsksNothingAndSavesQueueAndCounters) {
  Create();
  QueueFiles(2);
  {
    std::lock_guard lock(form->State().EngineLock);
    form->State().CloneCount = 4;
    form->State().CloneSize = 5368709120;
  }
  form->CloneButton->setText("Aborting...");
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(prompter.questions.empty());
  EXPECT_EQ(settings.ReadSettingInteger("clone_count", 0), 4);
  EXPECT_EQ(settings.ReadSettingInteger("clone_size", 0), 5368709120);
  EXPECT_EQ(settings.ReadSettingInteger("queue_size", 0), 20);
  EXPECT_EQ(LinesIn(dataFolder + "/queue.dat"), 2);
}

TEST_F(WindowTest, ASystemCloseDuringARunStopsItWithoutAQuestion) {
  Create();
  QueueFiles(200);
  StartRunAndHold();
  form->CloseWithoutQuestion();
  EXPECT_TRUE(form->CloseAccepted());
  EXPECT_TRUE(prompter.questions.empty());
  EXPECT_TRUE(form->State().Closing);
  form->Shutdown();
  EXPECT_FALSE(form->TR.HasThread());
  form.reset();
}

TEST_F(WindowTest, TheQueueFileIsSavedOnceTheQueueHasSettled) {
  Create();
  QueueFiles(2);
  form->QueueSaveTick();  // sees the change
  for (int second = 0; second < 4; ++second) form->QueueSaveTick();
  EXPECT_FALSE(std::filesystem::exists(dataFolder + "/queue.dat"));
  form->QueueSaveTick();
  EXPECT_EQ(LinesIn(dataFolder + "/queue.dat"), 2);
}

TEST_F(WindowTest, AQueueThatKeepsChangingIsSavedEveryTenSeconds) {
  Create();
  RecordingSink sink;
  // A new entry every second: the queue never settles.
  for (int second = 0; second < 9; ++second) {
    EnqueueFile(form->State(), "/arriving/" + std::to_string(second), 1, sink);
    form->QueueSaveTick();
  }
  EXPECT_FALSE(std::filesystem::exists(dataFolder + "/queue.dat"));
  EnqueueFile(form->State(), "/arriving/9", 1, sink);
  form->QueueSaveTick();
  EXPECT_EQ(LinesIn(dataFolder + "/queue.dat"), 10);
  // The next ten seconds of changes count from that save.
  for (int second = 10; second < 19; ++second) {
    EnqueueFile(form->State(), "/arriving/" + std::to_string(second), 1, sink);
    form->QueueSaveTick();
  }
  EXPECT_EQ(LinesIn(dataFolder + "/queue.dat"), 10);
}

TEST_F(WindowTest, TheDisplayTickFollowsTheQueueAndTheCounters) {
  Create();
  RecordingSink sink;
  EnqueueFile(form->State(), "/absent/a", -1, sink);
  EnqueueFile(form->State(), "/absent/b", -1, sink);
  form->CueTimerTimer();
  EXPECT_EQ(form->QueueLine->text(), "2 ");  // a negative account shows no size
  form->OnClearQueue();
  form->CueTimerTimer();
  EXPECT_EQ(form->QueueLine->text(), "0 (0 bytes)");
  {
    std::lock_guard lock(form->State().EngineLock);
    form->State().CloneCount = 12;
    form->State().CloneSize = 3670016;
  }
  form->CueTimerTimer();
  EXPECT_EQ(form->CounterLine->text(), "Files processed: 12 (3.50 Mb)");
  form->OnResetCounter();
  form->CueTimerTimer();
  EXPECT_EQ(form->CounterLine->text(), "Files processed: 0 (0 bytes)");
}

TEST_F(WindowTest, TheTrayMenuShowsWhatCanBeDoneNow) {
  Create();
  form->OnTrayMenuAboutToShow();
  EXPECT_FALSE(form->ProcessQueueAction->isVisible());  // nothing queued
  EXPECT_FALSE(form->PauseQueueAction->isVisible());
  EXPECT_TRUE(form->ShowAction->isVisible());  // the window is not shown
  EXPECT_FALSE(form->HideAction->isVisible());

  RecordingSink sink;
  for (const char* path : {"/1", "/2", "/3", "/4", "/5"}) EnqueueFile(form->State(), path, 1, sink);
  form->show();
  form->State().Scanning = true;
  form->OnTrayMenuAboutToShow();
  EXPECT_TRUE(form->ProcessQueueAction->isVisible());
  EXPECT_EQ(form->ProcessQueueAction->text(), "Process Queue (5)");
  EXPECT_FALSE(form->ShowAction->isVisible());
  EXPECT_TRUE(form->HideAction->isVisible());
  EXPECT_FALSE(form->ScanAction->isVisible());

  form->State().Scanning = false;
  form->State().Cloning = true;
  form->OnTrayMenuAboutToShow();
  EXPECT_FALSE(form->ProcessQueueAction->isVisible());
  EXPECT_TRUE(form->PauseQueueAction->isVisible());
  EXPECT_TRUE(form->ScanAction->isVisible());
  form->State().Cloning = false;
}

TEST_F(WindowTest, ABalloonClickStartsCloningOnlyForAPendingNotice) {
  Create();
  QueueFiles(1);
  form->BalloonNotice("Replivo", "something", TrayIcon::BalloonKind::Information);
  form->OnBalloonClicked();
  EXPECT_FALSE(form->Tray.BalloonShown());
  EXPECT_FALSE(form->TR.HasThread());

  form->State().PendingNotice = true;
  form->OnBalloonClicked();
  EXPECT_FALSE(form->State().PendingNotice);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 0 && RunEnded(); }));
  EXPECT_EQ(form->State().CloneCount, 1);
}

TEST_F(WindowTest, TheReminderShowsTheQueueOrStartsCloning) {
  Create();
  QueueFiles(3);
  form->RealTimeBox->setChecked(false);
  form->Counter.start();
  form->CounterTimer();
  EXPECT_FALSE(form->Counter.isActive());
  EXPECT_EQ(form->Tray.BalloonText(), "3 files in queue - click here to start cloning");
  EXPECT_EQ(form->Tray.BalloonIcon(), TrayIcon::BalloonKind::Information);

  form->RealTimeBox->setChecked(true);
  form->CounterTimer();
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 0 && RunEnded(); }));
}

TEST_F(WindowTest, WindowCommands) {
  Create();
  form->OnShowLog();
  EXPECT_EQ(form->size(), QSize(765, 552));
  form->OnShowLog();
  EXPECT_EQ(form->size(), QSize(765, 472));

  form->OnOpenStorage();  // still "Select storage directory..."
  EXPECT_EQ(prompter.warnings, std::vector<QString>{"Error: Please select an existing directory first."});

  form->OnSensitivityHelp();
  EXPECT_EQ(form->SensitivityHelp->pos(), QPoint(328, 116));
  EXPECT_FALSE(form->SensitivityHelp->isHidden());
  form->OnCloseSensitivityHelp();
  EXPECT_TRUE(form->SensitivityHelp->isHidden());

  form->ShowMainWindow();
  EXPECT_TRUE(form->isVisible());
  form->OnTrayClicked();
  EXPECT_FALSE(form->isVisible());
  form->OnTrayDoubleClicked();
  EXPECT_TRUE(form->isVisible());
  form->OnTrayDoubleClicked();
  EXPECT_TRUE(form->isVisible());
}

TEST_F(WindowTest, TheQueueViewerIsASnapshot) {
  Create();
  RecordingSink sink;
  EnqueueFile(form->State(), "/b", 1, sink);
  EnqueueFile(form->State(), "/a", 1, sink);
  form->OnViewQueue();
  EXPECT_EQ(form->QueueViewerWindow->CueList->toPlainText(), "/a\n/b");
  EXPECT_TRUE(form->QueueViewerWindow->isVisible());
  EnqueueFile(form->State(), "/c", 1, sink);
  EXPECT_EQ(form->QueueViewerWindow->CueList->toPlainText(), "/a\n/b");
  form->QueueViewerWindow->hide();
}

TEST_F(WindowTest, TheLogKeepsItsNewestLinesUpToItsLimit) {
  Create();
  form->ActivityLog->clear();
  const int total = MainWindow::kLogLineLimit + 25;
  for (int line = 0; line < total; ++line) form->AppendLog(QString("line %1").arg(line));
  const QTextDocument* log = form->ActivityLog->document();
  ASSERT_EQ(log->blockCount(), MainWindow::kLogLineLimit);
  EXPECT_EQ(log->firstBlock().text(), QString("line %1").arg(total - MainWindow::kLogLineLimit));
  EXPECT_EQ(log->lastBlock().text(), QString("line %1").arg(total - 1));
}

// A folder list line of a megabyte, as only a damaged file holds one: listed and saved
// whole, and logged by its start, which keeps the log quick to lay out.
TEST_F(WindowTest, AHugeFolderListLineIsKeptWholeAndLoggedByItsStart) {
  const std::string huge = "/" + std::string(1 << 20, 'x');
  WriteFile(dataFolder + "/folders.dat", huge + "\r\n/missing\r\n");
  Create();
  form->SetupMonitor();

  const std::string logged = "Directory not found: " + huge;
  const std::string cut = logged.substr(0, 64 * 1024) + " ... (" + std::to_string(logged.size() - 64 * 1024) +
                          " more characters)";
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr(cut));
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("Directory not found: /missing\n"));
  form->OnRemoveFolders();  // nothing selected: the list is saved as it is
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), "/missing\r\n" + huge + "\r\n");
}

}  // namespace
}  // namespace replivo
