// The exclusions from the main window: the button that opens the dialog, and "Exclude..."
// of a queued file, with the line the user confirms or edits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <filesystem>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "support/RecordingSink.h"
#include "support/StorageLayout.h"
#include "support/TempFolder.h"
#include "ui/ExcludedCopiesOffer.h"
#include "ui/ExclusionsDialog.h"
#include "ui/QueueViewer.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using testing::PumpUntil;
using testing::RecordingSink;
using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;

// Drives the main window by clicks and compares the result with the engine's settings, the saved
// exclusions file and the window's log. Each test gets a new window on a temporary data folder,
// with a scripted prompter standing in for the user's answers. The queue tests enqueue paths
// directly, open the viewer with its button, pick a line and click the exclude button. Prompter
// answers must be set before that click, because the click is what leads to the questions.
class ExclusionsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    std::filesystem::create_directories(storage);
    form.Create({dataFolder, false, &settings, &prompter});
    form.Engine().Settings().AddFolder(watched);
    form.Engine().Settings().SetStorageFolder(storage);
  }
  void TearDown() override {
    form->Shutdown();
    form.reset();
  }
  // Clicks the line's first letters.
  static void PickLine(QueueViewer& viewer, int line) {
    // Lines count from 0 and the line must exist. The cursor's rectangle is in viewport
    // coordinates, so the click goes to the viewport, 4 pixels right of the line's start.
    const QRect place = viewer.CueList->cursorRect(QTextCursor(viewer.CueList->document()->findBlockByNumber(line)));
    QTest::mouseClick(viewer.CueList->viewport(), Qt::LeftButton, {}, place.center() + QPoint(4, 0));
  }

  // Members initialise in declaration order: the paths below are built from this folder, so it
  // must stay first.
  TempFolder folder;
  std::string dataFolder = folder / "data";
  std::string storage = folder / "storage";
  std::string watched = folder / "home";
  ProgramSettings settings;
  ScriptedPrompter prompter;
  // Holds pointers to the settings and the prompter, so it is declared after them and would be
  // destroyed before them.
  WindowUnderTest form;
  RecordingSink sink;
};

TEST_F(ExclusionsWindowTest, TheButtonOfTheOptionsCardOpensTheOneDialog) {
  form->show();
  QAbstractButton* button = form.Controls().ExclusionsButton();
  ASSERT_NE(button, nullptr);
  button->click();
  ExclusionsDialog& dialog = form->ExclusionsWindow();
  EXPECT_TRUE(dialog.isVisible());
  button->click();
  // The same address after a second click shows that the dialog is reused, not built again.
  EXPECT_EQ(&form->ExclusionsWindow(), &dialog);
}

TEST_F(ExclusionsWindowTest, ExcludeFromTheQueueViewerAddsTheLineAsConfirmedOrEdited) {
  const std::string report = watched + "/docs/report.odt";
  const std::string log = watched + "/logs/app.log";
  form.State().Enqueue(report, 1, sink);
  form.State().Enqueue(log, 1, sink);
  form.Controls().ViewQueueButton()->click();
  QueueViewer& viewer = form->QueueViewerWindow();
  // Nothing is picked until the user picks a line.
  EXPECT_FALSE(viewer.ExcludeButton->isEnabled());
  PickLine(viewer, 0);
  EXPECT_EQ(viewer.PickedPath(), report);

  // The pick stays with its path when the queue changes under it.
  form.State().Enqueue(watched + "/a.txt", 1, sink);
  form.Engine().PublishTick();
  // Two queued lines plus the new one make 3. Without this wait the pick could be checked against
  // the old list and prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return viewer.CueList->document()->blockCount() == 3; }, 5000));
  EXPECT_EQ(viewer.PickedPath(), report);

  // Cancelled: nothing changes.
  const std::vector<std::string> before = form.Engine().Settings().ExclusionLines();
  // No line answer is scripted yet, which the prompter plays as a cancel.
  viewer.ExcludeButton->click();
  ASSERT_EQ(prompter.offeredLines.size(), 1u);
  // The offers run from the full path to the file's extension, then its bare name.
  EXPECT_EQ(prompter.offeredLines[0], QStringList({QString::fromStdString(report), "*.odt", "report.odt"}));
  EXPECT_EQ(form.Engine().Settings().ExclusionLines(), before);

  // Edited into a wider line: that line goes at the end of the list, in force at once.
  PickLine(viewer, 2);
  EXPECT_EQ(viewer.PickedPath(), log);
  prompter.lineAnswers = {"logs/"};
  viewer.ExcludeButton->click();
  // Built from the earlier list, so the check holds whatever lines a new data folder starts with.
  std::vector<std::string> expected = before;
  expected.push_back("logs/");
  EXPECT_EQ(form.Engine().Settings().ExclusionLines(), expected);
  EXPECT_TRUE(form.Engine().Settings().Exclusions()->Excludes(log, false));
  EXPECT_THAT(testing::ReadFile(dataFolder + "/exclusions.dat"), ::testing::HasSubstr("logs/\r\n"));
}

TEST_F(ExclusionsWindowTest, AnExcludedFilesStoredCopyIsOfferedForRemovalInTheWindowItWasExcludedFrom) {
  const std::string log = watched + "/logs/app.log";
  // The content "stored" is 6 characters long, hence the "6 bytes" expected in the question and
  // the log.
  const std::string copy = testing::StorageLayout(storage).PutCopy(log, "stored", testing::Minutes(1));
  form.State().Enqueue(log, 1, sink);
  form.Controls().ViewQueueButton()->click();
  QueueViewer& viewer = form->QueueViewerWindow();
  PickLine(viewer, 0);
  prompter.lineAnswers = {QString::fromStdString(log)};
  prompter.answers = {true};
  viewer.ExcludeButton->click();
  // The removal can end after the click returns, so wait until the copy is gone and the offer is
  // at rest.
  ASSERT_TRUE(PumpUntil([&] { return form->ExcludedCopies().Idle() && !testing::Exists(copy); }));
  ASSERT_EQ(prompter.questions.size(), 1u);
  EXPECT_THAT(prompter.questions[0].toStdString(), ::testing::StartsWith("Remove the stored copy (6 bytes) of an excluded file"));
  form.Engine().PublishTick();
  EXPECT_THAT(form->LogText().toStdString(),
              ::testing::HasSubstr("Removed the stored copy (6 bytes) of an excluded file from the storage folder."));
}

}  // namespace
}  // namespace replivo
