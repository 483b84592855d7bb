#include "ui/MainWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include <unistd.h>

#include <filesystem>

#include "WindowTestSupport.h"
#include "ui/ActivityLogView.h"
#include "ui/QueueViewer.h"
#include "app/ProgramSettings.h"
#include "platform/FileSystem.h"
#include "support/ExfatLoopDrive.h"
#include "support/RecordingSink.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::PumpUntil;
using testing::ReadFile;
using testing::RecordingSink;
using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;
using testing::WriteFile;

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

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
    ui().StorageFolderEdit()->setText(QString::fromStdString(storage));
    return paths;
  }
  std::size_t Queued() { return form.State().QueueCount(); }
  // Starts a run. Until the test pumps again the window has not seen its end, so the run
  // reads as going, whatever the worker did meanwhile.
  void StartRun() {
    ui().CloneButton()->click();
    ASSERT_TRUE(form.Engine().Cloning());
    ASSERT_EQ(ui().CloneButton()->text(), "Pause");
  }
  bool RunEnded() { return form.RunEnded(); }
  bool LogHas(const std::string& text) {
    form.Engine().PublishTick();
    return form->LogText().toStdString().find(text) != std::string::npos;
  }

  TempFolder folder;
  std::string dataFolder = folder / "data";
  std::string storage = folder / "storage";
  ProgramSettings settings;
  ScriptedPrompter prompter;
  WindowUnderTest form;
  // The window's controls, found anew for the window there is now.
  testing::MainWindowControls ui() const { return form.Controls(); }
};

TEST_F(WindowTest, StartUpLoadsTheQueueReadsTheCountersAndFillsTheLines) {
  WriteFile(dataFolder + "/queue.dat", "/b\r\n/a\r\n/a\r\n/A\r\n");
  settings.Store().WriteInteger("Replivo", "queue_size", 1536);
  settings.Store().WriteInteger("Replivo", "clone_count", 7);
  settings.Store().WriteInteger("Replivo", "clone_size", 5368709120);
  Create();

  EXPECT_THAT(form->LogText().toStdString(), ::testing::StartsWith("Starting Replivo...\nReplivo started."));
  EXPECT_EQ(ui().StatusLine()->text(), "Queue loaded.");
  EXPECT_EQ(ui().QueueLine()->text(), "3 (1.50 Kb)");
  EXPECT_EQ(ui().CounterLine()->text(), "Files processed: 7 (5.00 Gb)");
  // The safety line heads the tooltip: the loaded entries wait, and nothing can copy them.
  EXPECT_THAT(form->Tray().Tooltip().toStdString(),
              ::testing::AllOf(::testing::StartsWith("Replivo\n\r3 changes wait since "),
                               ::testing::EndsWith(": no storage folder chosen\n\rClick to show/hide\n\r3 files in queue")));
  const QLabel* safety = form->findChild<QLabel*>("SafetyLine");
  ASSERT_NE(safety, nullptr);
  EXPECT_THAT(safety->text().toStdString(), ::testing::StartsWith("3 changes wait since "));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  form.Engine().PublishTick();
  EXPECT_EQ(ui().CounterLine()->text(), "Files processed: 7 (5.00 Gb)");
}

TEST_F(WindowTest, StartWithWindowsIsCheckedExactlyWhenTheRunValueExists) {
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = oldConfig ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  Create();
  EXPECT_FALSE(ui().AutostartBox()->isChecked());
  form->Shutdown();
  WriteFile(folder / "config/autostart/Replivo.desktop", "[Desktop Entry]\n");
  Create();
  EXPECT_TRUE(ui().AutostartBox()->isChecked());
  if (oldConfig) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

// The two options name things of the operating system; on Linux they use its words, while
// the settings keys behind them stay those of every platform.
TEST_F(WindowTest, TheLogonAndChangeMarkOptionsAreCaptionedInLinuxWords) {
  Create();
  EXPECT_EQ(ui().AutostartBox()->text(), "Start at login");
  EXPECT_EQ(ui().ResetMarkBox()->text(), "Reset \"changed\" mark");
}

TEST_F(WindowTest, AQueueFileThatCannotBeReadEndsStartUpAtThatStep) {
  // A socket in the queue file's place is there but cannot be opened, even by root.
  std::filesystem::create_directories(dataFolder);
  const int listener = testing::BindSocketAt(dataFolder + "/queue.dat");
  settings.Store().WriteInteger("Replivo", "clone_count", 7);
  Create();
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("Cannot open file \"" + dataFolder + "/queue.dat\""));
  EXPECT_THAT(form->LogText().toStdString(), ::testing::Not(HasSubstr("Replivo started.")));
  EXPECT_EQ(form.Engine().Snapshot().cloneCount, 0);  // the counters were not read
  EXPECT_EQ(ui().StatusLine()->text(), "Loading Queue...");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  close(listener);
}

TEST_F(WindowTest, TheFirstRunQuestionShowsTheTipsAndKeepsTheWindowUp) {
  prompter.answers = {true};
  Create(/*firstRun=*/true);
  EXPECT_EQ(prompter.questions, std::vector<QString>{"Do you want to see some quick tips?"});
  EXPECT_FALSE(ui().QuickTips()->isHidden());
  EXPECT_FALSE(ui().Timer("StartMinimizedTimer")->isActive());
}

TEST_F(WindowTest, NoAnswerToTheFirstRunQuestionLeavesTheStartAsUsual) {
  prompter.answers = {false};
  Create(/*firstRun=*/true);
  EXPECT_TRUE(ui().QuickTips()->isHidden());
  EXPECT_TRUE(ui().Timer("StartMinimizedTimer")->isActive());
  Create(/*firstRun=*/false);
  EXPECT_EQ(prompter.questions.size(), 1u);
}

TEST_F(WindowTest, ACloneRunCopiesEveryFileAndEndsWithItsBalloon) {
  Create();
  const std::vector<std::string> paths = QueueFiles(3);
  ui().CloneButton()->click();
  // The queue file is written before the run starts.
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(dataFolder + "/queue.dat"); }));
  EXPECT_EQ(ReadFile(dataFolder + "/queue.dat").size(), 3 * (paths[0].size() + 2));
  ASSERT_TRUE(PumpUntil([&] { return ui().StatusLine()->text() == "Cue processing complete."; }));
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));

  for (const std::string& path : paths) EXPECT_EQ(ReadFile(storage + path), std::string(10, 'x'));
  EXPECT_EQ(Queued(), 0u);
  EXPECT_EQ(form.Engine().Snapshot().cloneCount, 3);
  EXPECT_EQ(ui().CloneButton()->text(), "Clone now");
  EXPECT_EQ(ui().CloneButton()->property("imageIndex").toInt(), 0);
  EXPECT_TRUE(ui().ProgressPanel()->isHidden());
  EXPECT_TRUE(ui().BusyAnimation()->isHidden());
  EXPECT_TRUE(ui().ProcessQueueItem()->isVisible());
  EXPECT_FALSE(ui().MenuItem("Pause queue")->isVisible());
  EXPECT_EQ(form->Tray().IconList().size(), 1u);
  EXPECT_FALSE(form->Tray().Cycling());
  EXPECT_TRUE(form->Tray().BalloonShown());
  EXPECT_EQ(form->Tray().BalloonText(), "Queue processing complete");
  EXPECT_EQ(form->Tray().BalloonIcon(), TrayIcon::BalloonKind::Information);
  EXPECT_EQ(ui().ProgressBar()->Position(), 3);
  EXPECT_EQ(ui().ProgressBar()->Text(), "100%");
}

TEST_F(WindowTest, TheProgressBarCountsTheCopiesOfTheRun) {
  Create();
  QueueFiles(2000);
  EngineSnapshot shown;
  QObject::connect(&form.Engine(), &Controller::Published, &*form,
                   [&](const EngineSnapshot& figures) { shown = figures; });
  StartRun();
  EXPECT_EQ(ui().ProgressBar()->Maximum(), 2000);
  RecordingSink sink;
  form.State().Enqueue("/queued/while/running", 1, sink);
  form.Engine().PublishTick();  // the window has not seen the end of the run yet
  EXPECT_LT(shown.runCopies, 2001);
  EXPECT_EQ(ui().ProgressBar()->Maximum(), static_cast<int>(shown.runCopies + static_cast<std::int64_t>(shown.queueCount)));
  EXPECT_EQ(ui().ProgressBar()->Position(), static_cast<int>(shown.runCopies));
  ui().MenuItem("Pause queue")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
}

TEST_F(WindowTest, PausingWithTheButtonEndsTheRunAfterTheFileInHand) {
  Create();
  QueueFiles(2000);
  StartRun();
  EXPECT_FALSE(ui().ProgressPanel()->isHidden());
  EXPECT_EQ(ui().CloneButton()->property("imageIndex").toInt(), 1);
  EXPECT_EQ(form->Tray().IconList().size(), 8u);
  EXPECT_TRUE(form->Tray().Cycling());
  EXPECT_FALSE(ui().ProcessQueueItem()->isVisible());
  EXPECT_TRUE(ui().MenuItem("Pause queue")->isVisible());
  EXPECT_EQ(ui().StatusLine()->text(), "Processing cue...");

  const std::size_t queuedAtPause = Queued();
  ui().CloneButton()->click();
  EXPECT_EQ(ui().CloneButton()->text(), "Pausing...");
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  EXPECT_EQ(ui().CloneButton()->text(), "Clone now");
  EXPECT_TRUE(ui().StatusLine()->text().startsWith("Paused: "));
  EXPECT_TRUE(form.Engine().PauseRequested());
  // At most the file in hand was finished after the pause.
  EXPECT_GE(Queued() + 1, queuedAtPause);
  EXPECT_GT(Queued(), 0u);
  EXPECT_FALSE(form->Tray().BalloonShown());
}

TEST_F(WindowTest, PausingFromTheTrayLeavesTheCaptionUntilThePause) {
  Create();
  QueueFiles(2000);
  StartRun();
  const std::size_t queuedAtPause = Queued();
  ui().MenuItem("Pause queue")->trigger();
  EXPECT_EQ(ui().CloneButton()->text(), "Pause");
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  EXPECT_EQ(ui().CloneButton()->text(), "Clone now");
  EXPECT_GE(Queued() + 1, queuedAtPause);
  EXPECT_GT(Queued(), 0u);
}

// What takes a paused run up again is the controller's rule (its test); the tray's command
// is the user's start.
TEST_F(WindowTest, TheTrayProcessCommandTakesUpAPausedRun) {
  Create();
  QueueFiles(3);
  StartRun();
  ui().CloneButton()->click();  // paused before its first copy
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  ASSERT_EQ(Queued(), 3u);

  ui().ProcessQueueItem()->trigger();
  EXPECT_TRUE(form.Engine().Cloning());
  ASSERT_TRUE(PumpUntil([&] { return RunEnded() && Queued() == 0; }));
  EXPECT_TRUE(form->Tray().BalloonShown());
  EXPECT_EQ(form->Tray().BalloonText(), "Queue processing complete");
}

// Files left uncopied because the storage drive would hold them as one file are named on
// the status line too, and it still says so when the run has ended.
TEST_F(WindowTest, TwinsInLetterCaseOnACaseBlindStorageDriveAreNamedOnTheStatusLine) {
  testing::ExfatLoopDrive drive;
  const std::string whyNot = drive.Create(folder / "storage.img", storage, 16);
  if (!whyNot.empty()) GTEST_SKIP() << "no exFAT drive: " << whyNot;
  Create();
  RecordingSink sink;
  const std::string upper = folder / "src/Report.txt";
  const std::string lower = folder / "src/report.txt";
  const std::string plain = folder / "src/plain.txt";
  for (const std::string& path : {upper, lower, plain}) {
    WriteFile(path, path);
    form.State().Enqueue(path, static_cast<std::int64_t>(path.size()), sink);
  }
  ui().StorageFolderEdit()->setText(QString::fromStdString(storage));
  StartRun();
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));

  const std::string reason =
      "would be one file on the storage drive: the storage drive does not tell letter case apart";
  const std::string status = ui().StatusLine()->text().toStdString();
  EXPECT_THAT(status, ::testing::AnyOf("Not copied, \"" + upper + "\" and \"" + lower + "\" " + reason,
                                       "Not copied, \"" + lower + "\" and \"" + upper + "\" " + reason));
  EXPECT_EQ(Occurrences(form->LogText().toStdString(), status), 1u) << form->LogText().toStdString();
  EXPECT_EQ(ReadFile(storage + plain), plain);
  EXPECT_EQ(form.Engine().Snapshot().cloneCount, 1);
}

TEST_F(WindowTest, AStorageFolderThatGoesAwayPausesTheRunAndKeepsTheEntries) {
  Create();
  QueueFiles(3);
  StartRun();
  std::filesystem::rename(storage, folder / "moved away");  // before the first copy
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  EXPECT_EQ(ui().CloneButton()->text(), "Clone now");
  // The folder that was chosen is named, on the status line, in the balloon and the
  // tray's tooltip, and the tray shows a warning.
  const QString missing = QString::fromStdString("Storage folder not found: " + storage);
  EXPECT_EQ(ui().StatusLine()->text(), missing);
  EXPECT_EQ(form->Tray().BalloonText(), missing);
  EXPECT_EQ(form->Tray().BalloonIcon(), TrayIcon::BalloonKind::Warning);
  EXPECT_TRUE(form->Tray().Warning());
  EXPECT_TRUE(form->Tray().Tooltip().contains(missing));
  EXPECT_GT(Queued(), 0u);
  EXPECT_FALSE(std::filesystem::exists(storage));

  // Back again: the run goes on by itself, and every sign of the warning goes.
  std::filesystem::rename(folder / "moved away", storage);
  form.Engine().StorageLookTick();
  ASSERT_TRUE(form.Engine().Cloning());
  EXPECT_NE(ui().StatusLine()->text(), missing);
  EXPECT_FALSE(form->Tray().Warning());
  EXPECT_FALSE(form->Tray().Tooltip().contains(missing));
  ASSERT_TRUE(PumpUntil([&] { return RunEnded() && Queued() == 0; }));
}

TEST_F(WindowTest, TheStorageFolderBoxPromptsChoosesAndKeepsItsText) {
  Create();
  // The prompt is no text of the box.
  EXPECT_EQ(ui().StorageFolderEdit()->text(), "");
  EXPECT_EQ(ui().StorageFolderEdit()->placeholderText(), "Select storage directory...");
  // The browse button chooses a folder, starting at the home folder while none is chosen.
  const std::string chosen = folder / "chosen";
  std::filesystem::create_directories(chosen);
  prompter.folderChoices = {QString::fromStdString(chosen)};
  ui().BrowseStorageButton()->click();
  EXPECT_EQ(ui().StorageFolderEdit()->text().toStdString(), chosen);
  EXPECT_EQ(prompter.folderStarts.back(), QDir::homePath());
  EXPECT_EQ(prompter.folderTitles.back(), "Choose the backup storage folder");
  // The next time it starts at the folder chosen.
  prompter.folderChoices.clear();
  ui().BrowseStorageButton()->click();
  EXPECT_EQ(prompter.folderStarts.back().toStdString(), chosen);
  EXPECT_EQ(ui().StorageFolderEdit()->text().toStdString(), chosen);
}

TEST_F(WindowTest, ATypedFolderThatDoesNotExistIsNotedAndCanBeCreated) {
  Create();
  form->show();
  EXPECT_FALSE(ui().StorageFolderNote()->isVisible()) << "nothing typed yet";
  const std::string typed = folder / "backups/daily";
  ui().StorageFolderEdit()->setText(QString::fromStdString(typed));
  ASSERT_TRUE(ui().StorageFolderNote()->isVisible());
  EXPECT_THAT(ui().StorageFolderNote()->text().toStdString(), ::testing::HasSubstr("Folder not found."));

  // A text that is no full path is not offered: where would it go?
  ui().StorageFolderEdit()->setText("daily");
  EXPECT_FALSE(ui().StorageFolderNote()->isVisible());

  // The offer creates the folder and every folder above it, and the note goes.
  ui().StorageFolderEdit()->setText(QString::fromStdString(typed));
  emit ui().StorageFolderNote()->linkActivated("create");
  EXPECT_TRUE(std::filesystem::is_directory(typed));
  EXPECT_FALSE(ui().StorageFolderNote()->isVisible());
  EXPECT_TRUE(prompter.errors.empty());

  // A folder that cannot be created says why, with its path.
  WriteFile(folder / "plain-file", "x");
  const std::string blocked = folder / "plain-file/backups";
  ui().StorageFolderEdit()->setText(QString::fromStdString(blocked));
  emit ui().StorageFolderNote()->linkActivated("create");
  ASSERT_EQ(prompter.errors.size(), 1u);
  EXPECT_THAT(prompter.errors[0].toStdString(), ::testing::HasSubstr("Cannot create directory"));
  EXPECT_THAT(prompter.errors[0].toStdString(), ::testing::HasSubstr("plain-file"));
  EXPECT_THAT(prompter.errors[0].toStdString(), ::testing::HasSubstr("Not a directory"));
  EXPECT_TRUE(ui().StorageFolderNote()->isVisible());
}

TEST_F(WindowTest, TheStatusBoxTellsThatFilesAreCopied) {
  Create();
  QueueFiles(3);
  StartRun();
  EXPECT_EQ(ui().ScanStatusLine()->text(), "Copying files...");
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  EXPECT_EQ(ui().ScanStatusLine()->text(), "Idle");
}

// A restore, here held at its question, is shown on the same line; the files queued
// meanwhile are copied once it has ended.
TEST_F(WindowTest, TheStatusBoxTellsThatFilesAreRestoredAndTheCopiesWaitForIt) {
  Create();
  const std::vector<std::string> queued = QueueFiles(2);
  const std::string report = folder / "src/report.txt";
  WriteFile(storage + report, "the copy");
  WriteFile(report, "changed since");
  RestoreService& restores = form.Engine().Restores();
  restores.SetStorageFolder(storage);
  bool asked = false;
  QObject::connect(&restores, &RestoreService::ReplaceAsked, [&] { asked = true; });
  ASSERT_TRUE(restores.StartRestore({{report}, std::nullopt, "", 0}));
  ASSERT_TRUE(PumpUntil([&] { return asked; }));
  EXPECT_EQ(ui().ScanStatusLine()->text(), "Restoring files...");
  ui().CloneButton()->click();
  EXPECT_FALSE(form.Engine().Cloning());

  restores.AnswerReplace(false);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 0 && RunEnded(); }));
  EXPECT_EQ(ReadFile(storage + queued[0]), std::string(10, 'x'));
  EXPECT_EQ(ReadFile(report), "changed since");
  EXPECT_EQ(ui().ScanStatusLine()->text(), "Idle");
}

TEST_F(WindowTest, ProcessQueueNeverCopiesIntoAFolderThatWasNotChosen) {
  Create();
  QueueFiles(2);
  ui().StorageFolderEdit()->setText("Select storage directory...");
  ui().ProcessQueueItem()->trigger();
  EXPECT_TRUE(RunEnded());
  EXPECT_EQ(Queued(), 2u);
  EXPECT_FALSE(std::filesystem::exists("Select storage directory..."));
  EXPECT_EQ(ui().StatusLine()->text(), "Please select a storage directory!");
}

TEST_F(WindowTest, TheCloneButtonWithoutAStorageFolderOnlySaysSo) {
  Create();
  // None chosen: the user is asked to choose one. One chosen and gone: it is named.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Please select a storage directory!"},
      {folder / "missing", "Storage folder not found: " + folder / "missing"},
  };
  for (const auto& [text, warning] : cases) {
    ui().StorageFolderEdit()->setText(QString::fromStdString(text));
    ui().CloneButton()->click();
    EXPECT_EQ(ui().StatusLine()->text().toStdString(), warning);
    EXPECT_EQ(form->Tray().BalloonText().toStdString(), warning);
    EXPECT_EQ(form->Tray().BalloonIcon(), TrayIcon::BalloonKind::Warning);
    EXPECT_EQ(form->Tray().Warning(), !text.empty()) << text;
    EXPECT_FALSE(form.Engine().Cloning());
  }
  EXPECT_FALSE(std::filesystem::exists(dataFolder + "/queue.dat"));
}

TEST_F(WindowTest, AQueueFileThatCannotBeWrittenStopsTheStartWithALogLine) {
  Create();
  QueueFiles(1);
  std::filesystem::create_directories(dataFolder + "/queue.dat/inside");
  ui().CloneButton()->click();
  EXPECT_TRUE(PumpUntil([&] { return LogHas("Cannot create file \"" + dataFolder + "/queue.dat\""); }));
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  EXPECT_EQ(form.State().QueueCount(), 1u);
  EXPECT_TRUE(prompter.errors.empty());
}

TEST_F(WindowTest, TheCloseAsksOnlyWhileARunGoesThatNoPauseWasAskedOf) {
  Create();
  QueueFiles(2000);
  StartRun();
  prompter.answers = {false};
  EXPECT_FALSE(form->close());
  ASSERT_EQ(prompter.questions.size(), 1u);
  // The question's first line is the one users know; the rest says what Yes does.
  EXPECT_TRUE(prompter.questions[0].startsWith("Stop current operations?\n"));
  EXPECT_THAT(prompter.questions[0].toStdString(), HasSubstr("Replivo exits"));
  EXPECT_THAT(prompter.questions[0].toStdString(), HasSubstr("until it starts again"));
  EXPECT_FALSE(form.Engine().Closing());

  prompter.answers = {true};
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(form.Engine().Closing());
  EXPECT_EQ(ui().StatusLine()->text(), "Waiting for Clone thread to finish...");
  form->Shutdown();
  // The entries not copied are in the saved queue file, so they are copied after the next start.
  EXPECT_FALSE(ReadFile(dataFolder + "/queue.dat").empty());
  form.reset();
}

TEST_F(WindowTest, TheCloseAsksNothingOnceAPauseWasAsked) {
  Create();
  QueueFiles(2000);
  StartRun();
  ui().CloneButton()->click();  // pause; the run may still be ending
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(prompter.questions.empty());
  EXPECT_TRUE(form.Engine().Closing());
}

TEST_F(WindowTest, ACloseInAnyOtherStateAsksNothingAndSavesQueueAndCounters) {
  Create();
  QueueFiles(2);
  form.State().SetCounters(form.Engine().Snapshot().queueSize, 4, 5368709120);
  EXPECT_TRUE(form->close());
  EXPECT_TRUE(prompter.questions.empty());
  EXPECT_EQ(settings.Store().ReadInteger("Replivo", "clone_count", 0), 4);
  EXPECT_EQ(settings.Store().ReadInteger("Replivo", "clone_size", 0), 5368709120);
  EXPECT_EQ(settings.Store().ReadInteger("Replivo", "queue_size", 0), 20);
  EXPECT_EQ(LinesIn(dataFolder + "/queue.dat"), 2);
  EXPECT_FALSE(form.Engine().SaveFailed());
}

TEST_F(WindowTest, AUserCloseIsRefusedWhenTheQueueFileCannotBeWritten) {
  Create();
  QueueFiles(1);
  std::filesystem::create_directories(dataFolder + "/queue.dat/inside");
  EXPECT_FALSE(form->close());
  EXPECT_FALSE(form->CloseAccepted());
  EXPECT_FALSE(form.Engine().Closing());
  EXPECT_TRUE(LogHas("Cannot create file \"" + dataFolder + "/queue.dat\""));
}

TEST_F(WindowTest, ASystemCloseDuringARunStopsItWithoutAQuestion) {
  Create();
  QueueFiles(2000);
  StartRun();
  form->CloseWithoutQuestion();
  EXPECT_TRUE(form->CloseAccepted());
  EXPECT_TRUE(prompter.questions.empty());
  EXPECT_TRUE(form.Engine().Closing());
  form->Shutdown();  // waits for the run to end
  form.reset();
}

TEST_F(WindowTest, ASystemCloseHappensEvenWhenTheQueueFileCannotBeWritten) {
  Create();
  QueueFiles(1);
  std::filesystem::create_directories(dataFolder + "/queue.dat/inside");
  form->CloseWithoutQuestion();
  EXPECT_TRUE(form->CloseAccepted());
  EXPECT_TRUE(form.Engine().SaveFailed());
  EXPECT_TRUE(form.Engine().Closing());
}

TEST_F(WindowTest, TheDisplayTickFollowsTheQueueAndTheCounters) {
  Create();
  RecordingSink sink;
  form.State().Enqueue("/absent/a", -1, sink);
  form.State().Enqueue("/absent/b", -1, sink);
  form.Engine().PublishTick();
  EXPECT_EQ(ui().QueueLine()->text(), "2 ");  // a negative account shows no size
  ui().ClearQueueButton()->click();
  form.Engine().PublishTick();
  EXPECT_EQ(ui().QueueLine()->text(), "0 (0 bytes)");
  form.State().SetCounters(0, 12, 3670016);
  form.Engine().PublishTick();
  EXPECT_EQ(ui().CounterLine()->text(), "Files processed: 12 (3.50 Mb)");
  ui().ResetCounterButton()->click();
  form.Engine().PublishTick();
  EXPECT_EQ(ui().CounterLine()->text(), "Files processed: 0 (0 bytes)");
}

TEST_F(WindowTest, TheTrayMenuShowsWhatCanBeDoneNow) {
  Create();
  ui().OpenTrayMenu();
  EXPECT_FALSE(ui().ProcessQueueItem()->isVisible());  // nothing queued
  EXPECT_FALSE(ui().MenuItem("Pause queue")->isVisible());
  EXPECT_TRUE(ui().MenuItem("Show Replivo")->isVisible());  // the window is not shown
  EXPECT_FALSE(ui().MenuItem("Hide to tray")->isVisible());

  RecordingSink sink;
  for (const char* path : {"/1", "/2", "/3", "/4", "/5"}) form.State().Enqueue(path, 1, sink);
  form->show();
  // A scan the window has not yet seen end.
  const std::string listed = folder / "listed";
  std::filesystem::create_directories(listed);
  form.Engine().Do(commands::SetFolders{{listed}});
  ui().MenuItem("Scan folders for changes")->trigger();
  ASSERT_TRUE(form.Engine().Scanning());
  ui().OpenTrayMenu();
  EXPECT_TRUE(ui().ProcessQueueItem()->isVisible());
  EXPECT_EQ(ui().ProcessQueueItem()->text(), "Process Queue (5)");
  EXPECT_FALSE(ui().MenuItem("Show Replivo")->isVisible());
  EXPECT_TRUE(ui().MenuItem("Hide to tray")->isVisible());
  EXPECT_FALSE(ui().MenuItem("Scan folders for changes")->isVisible());
  ASSERT_TRUE(PumpUntil([&] { return form.Idle(); }));

  // A run the window has not yet seen end.
  QueueFiles(2000);
  StartRun();
  ui().OpenTrayMenu();
  EXPECT_FALSE(ui().ProcessQueueItem()->isVisible());
  EXPECT_TRUE(ui().MenuItem("Pause queue")->isVisible());
  EXPECT_TRUE(ui().MenuItem("Scan folders for changes")->isVisible());
  ui().MenuItem("Pause queue")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
}

TEST_F(WindowTest, ABalloonClickStartsCloningOnlyForAPendingNotice) {
  Create();
  QueueFiles(1);
  form->Tray().ShowBalloon("Replivo", "something", TrayIcon::BalloonKind::Information);
  emit form->Tray().BalloonClicked();
  EXPECT_FALSE(form->Tray().BalloonShown());
  EXPECT_FALSE(form.Engine().Cloning());

  form.State().PendingNotice = true;
  emit form->Tray().BalloonClicked();
  EXPECT_FALSE(form.State().PendingNotice);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 0 && RunEnded(); }));
  EXPECT_EQ(form.Engine().Snapshot().cloneCount, 1);
}

TEST_F(WindowTest, WindowCommands) {
  Create();
  ui().ShowLogButton()->click();
  EXPECT_EQ(form->size(), QSize(765, 552));
  ui().ShowLogButton()->click();
  EXPECT_EQ(form->size(), QSize(765, 472));

  ui().OpenStorageButton()->click();  // still "Select storage directory..."
  EXPECT_EQ(prompter.warnings, std::vector<QString>{"Error: Please select an existing directory first."});

  ui().SensitivityHelpButton()->click();
  EXPECT_EQ(ui().SensitivityHelp()->pos(), QPoint(328, 116));
  EXPECT_FALSE(ui().SensitivityHelp()->isHidden());
  QTest::mouseClick(ui().CloseLinkOf(ui().SensitivityHelp()), Qt::LeftButton);
  EXPECT_TRUE(ui().SensitivityHelp()->isHidden());

  form->ShowMainWindow();
  EXPECT_TRUE(form->isVisible());
  emit form->Tray().Clicked();
  EXPECT_FALSE(form->isVisible());
  emit form->Tray().DoubleClicked();
  EXPECT_TRUE(form->isVisible());
  emit form->Tray().DoubleClicked();
  EXPECT_TRUE(form->isVisible());
}

TEST_F(WindowTest, TheQueueViewerStaysCurrentWhileOpenWithItsCount) {
  Create();
  RecordingSink sink;
  form.State().Enqueue("/b", 1, sink);
  form.State().Enqueue("/a", 1, sink);
  ui().ViewQueueButton()->click();
  QueueViewer& viewer = form->QueueViewerWindow();
  EXPECT_EQ(viewer.CueList->toPlainText(), "/a\n/b");
  EXPECT_EQ(viewer.CountLine->text(), "2 files wait to be copied:");
  EXPECT_TRUE(viewer.isVisible());

  // Changes reach the open viewer, gathered: one refresh for a burst of them, at the end
  // of the viewer's wait, which the test does not sit out.
  QTimer& refresh = *viewer.findChild<QTimer*>("RefreshTimer");
  for (const char* path : {"/c", "/d", "/e"}) form.State().Enqueue(path, 1, sink);
  form.Engine().PublishTick();
  EXPECT_EQ(viewer.CueList->toPlainText(), "/a\n/b") << "refreshed at every change";
  ASSERT_TRUE(testing::TimeOut(refresh));
  EXPECT_EQ(viewer.CueList->toPlainText(), "/a\n/b\n/c\n/d\n/e");
  EXPECT_EQ(viewer.CountLine->text(), "5 files wait to be copied:");

  form.Engine().Do(commands::ClearQueue{});
  ASSERT_TRUE(testing::TimeOut(refresh));
  EXPECT_EQ(viewer.CueList->toPlainText(), "");
  EXPECT_EQ(viewer.CountLine->text(), "The queue is empty: every change has been copied.");

  // A closed viewer is left alone.
  viewer.close();
  form.State().Enqueue("/f", 1, sink);
  form.Engine().PublishTick();
  EXPECT_FALSE(refresh.isActive());
}

TEST_F(WindowTest, TheQueueViewerOpensOnScreenAndEscCloses) {
  Create();
  form->move(-300, -200);  // a window dragged half off the screen
  form->show();
  form->QueueViewerWindow().resize(5000, 5000);
  ui().ViewQueueButton()->click();
  QueueViewer& viewer = form->QueueViewerWindow();
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(viewer.geometry())) << viewer.x() << "," << viewer.y() << " " << viewer.width() << "x"
                                                  << viewer.height();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&viewer, &escape);
  EXPECT_FALSE(viewer.isVisible());
}

TEST_F(WindowTest, TheLogKeepsItsNewestLinesUpToItsLimit) {
  Create();
  ui().ActivityLog()->clear();
  const int total = ActivityLogView::kLineLimit + 25;
  for (int line = 0; line < total; ++line) form.Engine().Log("line " + std::to_string(line));
  form.Engine().PublishTick();
  ui().ShowLogButton()->click();
  const QTextDocument* log = ui().ActivityLog()->document();
  ASSERT_EQ(log->blockCount(), ActivityLogView::kLineLimit);
  EXPECT_EQ(log->firstBlock().text(), QString("line %1").arg(total - ActivityLogView::kLineLimit));
  EXPECT_EQ(log->lastBlock().text(), QString("line %1").arg(total - 1));
}

// A folder list line of a megabyte, as only a damaged file holds one: listed and saved
// whole, and logged by its start, which keeps the log quick to lay out.
TEST_F(WindowTest, AHugeFolderListLineIsKeptWholeAndLoggedByItsStart) {
  const std::string huge = "/" + std::string(1 << 20, 'x');
  WriteFile(dataFolder + "/folders.dat", huge + "\r\n/missing\r\n");
  Create();
  form.Engine().Do(commands::SetUpMonitor{});
  form.Engine().PublishTick();

  const std::string logged = "Directory not found: " + huge;
  const std::string cut = logged.substr(0, 64 * 1024) + " ... (" + std::to_string(logged.size() - 64 * 1024) +
                          " more characters)";
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr(cut));
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("\nDirectory not found: /missing"));
  ui().RemoveFolderButton()->click();  // nothing selected: the list is saved as it is
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), "/missing\r\n" + huge + "\r\n");
}

// A paused run says so, with the files that wait and how to go on, on the status line and
// in the tray; going on ends that.
TEST_F(WindowTest, APausedRunSaysHowManyFilesWaitAndHowToGoOn) {
  Create();
  QueueFiles(2);
  // Enough that the count has a group separator; gone files, so that going on is quick.
  RecordingSink sink;
  for (int i = 0; i < 1198; ++i) form.State().Enqueue(folder / ("gone/" + std::to_string(i)), 1, sink);
  StartRun();
  ui().CloneButton()->click();
  EXPECT_EQ(ui().CloneButton()->text(), "Pausing...");
  ASSERT_TRUE(PumpUntil([&] { return RunEnded(); }));
  form.Engine().PublishTick();
  ASSERT_EQ(Queued(), 1200u);
  const QString paused = "Paused: " + QLocale().toString(static_cast<qulonglong>(Queued())) +
                         " files wait. Click \"Clone now\" to go on.";
  EXPECT_EQ(ui().StatusLine()->text(), paused);
  EXPECT_THAT(form->Tray().Tooltip().toStdString(), HasSubstr(paused.toStdString()));
  EXPECT_NE(ui().ScanStatusLine()->text(), "Idle");
  EXPECT_EQ(ui().CloneButton()->text(), "Clone now");

  ui().CloneButton()->click();
  EXPECT_EQ(ui().StatusLine()->text(), "Processing cue...");
  ASSERT_TRUE(PumpUntil([&] { return RunEnded() && Queued() == 0; }, 60000));
  EXPECT_EQ(ui().StatusLine()->text(), "Cue processing complete.");
  EXPECT_THAT(form->Tray().Tooltip().toStdString(), Not(HasSubstr("Paused")));
  EXPECT_EQ(ui().ScanStatusLine()->text(), "Idle");
}

// A run started by real-time cloning ends as every run does, only without the balloon.
TEST_F(WindowTest, ALiveRunEndsWithTheCompletionStatusAndNoBalloon) {
  Create();
  QueueFiles(3);
  form.Engine().Do(commands::StartCloneRun{RunOrigin::LiveCloning});
  ASSERT_TRUE(form.Engine().Cloning());
  EXPECT_EQ(ui().StatusLine()->text(), "Processing cue...");
  ASSERT_TRUE(PumpUntil([&] { return RunEnded() && Queued() == 0; }));
  EXPECT_EQ(ui().StatusLine()->text(), "Cue processing complete.");
  EXPECT_FALSE(form->Tray().BalloonShown());
}

// The run the close question asked about ends while the question is open: the question
// has no reason left, is taken back, and the close goes on as it would have without it.
TEST_F(WindowTest, ARunEndingWhileTheCloseQuestionIsOpenWithdrawsItAndTheCloseGoesOn) {
  Create();
  QueueFiles(200);
  StartRun();
  prompter.whileAsking = [&] { PumpUntil([&] { return RunEnded(); }, 30000); };
  EXPECT_TRUE(form->close());
  EXPECT_EQ(prompter.questions.size(), 1u);
  EXPECT_EQ(prompter.withdrawals, 1);
  EXPECT_TRUE(form->CloseAccepted());
  EXPECT_TRUE(form.Engine().Closing());
}

// A storage folder that was in use and went away (an unplugged drive) is waited for, not
// offered for creation: an empty folder in its place would take the copies meant for the
// drive. A newly typed folder that does not exist is offered.
TEST_F(WindowTest, AStorageFolderThatWentAwayIsWaitedForNotOfferedForCreation) {
  Create();
  form->show();
  QueueFiles(3);
  std::filesystem::rename(storage, folder / "unplugged");
  ui().CloneButton()->click();
  ASSERT_TRUE(form->Tray().Warning());
  ASSERT_TRUE(ui().StorageFolderNote()->isVisible());
  const std::string note = ui().StorageFolderNote()->text().toStdString();
  EXPECT_THAT(note, HasSubstr("not available"));
  EXPECT_THAT(note, HasSubstr("when it is back"));
  EXPECT_THAT(note, Not(HasSubstr("Create it")));
  EXPECT_THAT(note, Not(HasSubstr("href")));

  ui().StorageFolderEdit()->setText(QString::fromStdString(folder / "new place"));
  ASSERT_TRUE(ui().StorageFolderNote()->isVisible());
  EXPECT_THAT(ui().StorageFolderNote()->text().toStdString(), HasSubstr("Create it"));
  EXPECT_TRUE(form->rect().contains(testing::MainWindowControls::PlaceInWindow(ui().StorageFolderNote())));
}

TEST_F(WindowTest, OpenStorageSaysWhyTheFolderCouldNotBeShown) {
  Create();
  std::filesystem::create_directories(storage);
  struct Case {
    std::string folder;
    bool fileManagerOpens;
    std::vector<QString> warnings;
  };
  const std::vector<Case> cases = {
      {"", false, {"Error: Please select an existing directory first."}},
      {folder / "missing", false, {"Error: Please select an existing directory first."}},
      {storage, false, {"Error: The folder exists, but no file manager could open it: " + QString::fromStdString(storage)}},
      {storage, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    prompter.warnings.clear();
    prompter.openedFolders.clear();
    prompter.fileManagerOpens = c.fileManagerOpens;
    ui().StorageFolderEdit()->setText(QString::fromStdString(c.folder));
    ui().OpenStorageButton()->click();
    EXPECT_EQ(prompter.warnings, c.warnings);
    const bool handedOver = c.folder == storage;
    EXPECT_EQ(prompter.openedFolders.size(), handedOver ? 1u : 0u);
  }
}

// Exit, which ends the program, comes last and apart from the rest; the groups are set off.
TEST_F(WindowTest, TheTrayMenuEndsWithExitAndSeparatesItsGroups) {
  Create();
  const QList<QAction*> actions = form->TrayMenu().actions();
  ASSERT_GE(actions.size(), 2);
  EXPECT_EQ(actions.back(), ui().MenuItem("Exit program"));
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  const auto separators = std::count_if(actions.begin(), actions.end(), [](QAction* a) { return a->isSeparator(); });
  EXPECT_EQ(separators, 3);
  auto at = [&](QAction* action) { return actions.indexOf(action); };
  auto separated = [&](QAction* a, QAction* b) {
    for (qsizetype i = std::min(at(a), at(b)); i < std::max(at(a), at(b)); ++i)
      if (actions[i]->isSeparator()) return true;
    return false;
  };
  EXPECT_FALSE(separated(ui().MenuItem("Show Replivo"), ui().MenuItem("Hide to tray")));
  EXPECT_TRUE(separated(ui().MenuItem("Hide to tray"), ui().MenuItem("Scan folders for changes")));
  EXPECT_FALSE(separated(ui().MenuItem("Scan folders for changes"), ui().MenuItem("Pause queue")));
  EXPECT_TRUE(separated(ui().MenuItem("Pause queue"), ui().MenuItem("Pause Folder Monitor")));
  EXPECT_FALSE(separated(ui().MenuItem("Pause Folder Monitor"), ui().MenuItem("Resume Folder Monitor")));
}

// The warning sign in the tray and in warning balloons is drawn for every size the tray
// may ask, at one and two device pixels a point, not blown up from one small bitmap.
TEST_F(WindowTest, TheTrayWarningSignIsDrawnForEachPixelSize) {
  Create();
  form->Tray().SetWarning(true);
  const QIcon sign = form->Tray().CurrentIcon();
  const QList<QSize> drawn = sign.availableSizes();
  for (const int points : {16, 22, 24, 32}) {
    for (const int density : {1, 2}) {
      SCOPED_TRACE(std::to_string(points) + " at " + std::to_string(density));
      EXPECT_TRUE(drawn.contains(QSize(points, points) * density));
    }
  }
}

// The program's own message box: a question taken back closes its box and answers No.
TEST(MessageBoxPrompterTest, AWithdrawnQuestionClosesItsBoxAndAnswersNo) {
  testing::EnsureApplication();
  MessageBoxPrompter prompter;
  QTimer::singleShot(0, [&] { prompter.WithdrawQuestion(); });
  // Should the box stay, it is answered Yes, so that the test fails instead of waiting.
  QTimer::singleShot(5000, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(QMessageBox::Yes);
  });
  EXPECT_FALSE(prompter.Confirm(nullptr, CloseQuestion::Text()));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace replivo
