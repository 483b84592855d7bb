// The first start leads to a first backup: once folders and a storage folder are chosen
// for the first time, the window says what happens next and starts the first full backup
// in one click, with real-time cloning on or off.
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "WindowTestSupport.h"
#include "storage/SettingsKeys.h"
#include "support/TempFolder.h"
#include "ui/FirstBackupPanel.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using testing::PumpUntil;
using testing::ReadFile;
using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;
using testing::WriteFile;

class FirstBackupTest : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  void TearDown() override {
    if (form) {
      form->Shutdown();
      form.reset();
    }
  }
  void SetUp() override {
    WriteFile(watched + "/old.txt", "written before the program came");
    std::filesystem::create_directories(storage);
  }
  void CreateAndShow() {
    form.Create({dataFolder, false, &settings, &prompter});
    form->ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void ChooseFolderAndStorage() {
    prompter.folderChoices = {QString::fromStdString(watched)};
    ui().AddFolderButton()->click();
    ui().StorageFolderEdit()->setText(QString::fromStdString(storage));
  }
  QFrame* Panel() const { return form->findChild<QFrame*>("FirstBackupPanel"); }
  QPushButton* StartButton() const { return Panel()->findChild<QPushButton*>("StartFirstBackupButton"); }
  QAbstractButton* LaterLink() const {
    for (QAbstractButton* button : Panel()->findChildren<QAbstractButton*>())
      if (button->text() == "Later") return button;
    return nullptr;
  }
  bool Copied() const { return std::filesystem::exists(storage + watched + "/old.txt"); }

  TempFolder folder;
  std::string dataFolder = folder / "data";
  std::string watched = folder / "watched";
  std::string storage = folder / "storage";
  ProgramSettings settings;
  ScriptedPrompter prompter;
  WindowUnderTest form;
  testing::MainWindowControls ui() const { return form.Controls(); }
};

TEST_P(FirstBackupTest, ChoosingFoldersAndStorageOffersTheBackupThatOneClickMakes) {
  const bool realTime = GetParam();
  settings.Store().WriteFlag("Replivo", keys::kRealTime, realTime);
  CreateAndShow();
  ASSERT_NE(Panel(), nullptr);
  prompter.folderChoices = {QString::fromStdString(watched)};
  ui().AddFolderButton()->click();
  // A folder alone cannot be backed up anywhere.
  EXPECT_TRUE(Panel()->isHidden());
  ui().StorageFolderEdit()->setText(QString::fromStdString(storage));
  ASSERT_TRUE(PumpUntil([&] { return Panel()->isVisible(); }));

  // What happens next, in the words of the mode the user is in.
  QString said;
  for (const QLabel* label : Panel()->findChildren<QLabel*>()) said += label->text() + "\n";
  EXPECT_THAT(said.toStdString(), HasSubstr(FirstBackupPanel::NextStepsText(realTime).toStdString()));
  EXPECT_THAT(said.toStdString(), HasSubstr(realTime ? "as it happens" : "Real-time cloning is off"));
  EXPECT_EQ(QApplication::focusWidget(), StartButton());

  // A file that was there before is no change the watch reports: only the full backup takes it.
  EXPECT_FALSE(Copied());
  StartButton()->click();
  ASSERT_TRUE(PumpUntil([&] { return Panel()->isHidden(); }));
  ASSERT_TRUE(PumpUntil([&] { return Copied() && form.Idle(); }));
  EXPECT_EQ(ReadFile(storage + watched + "/old.txt"), "written before the program came");
}

INSTANTIATE_TEST_SUITE_P(RealTime, FirstBackupTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "On" : "Off"); });

class FirstBackupOnceTest : public FirstBackupTest {};

// Put off with "Later" or Escape, it does not come back, not even when the folders are
// emptied and chosen again; nothing was copied.
TEST_F(FirstBackupOnceTest, PutOffTheOfferStaysAwayAndNothingIsCopied) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Later");
    form.reset();
    std::filesystem::remove_all(dataFolder);
    settings = ProgramSettings();
    settings.Store().WriteFlag("Replivo", keys::kRealTime, false);
    CreateAndShow();
    ChooseFolderAndStorage();
    ASSERT_TRUE(PumpUntil([&] { return Panel()->isVisible(); }));
    ASSERT_EQ(QApplication::focusWidget(), StartButton());
    if (escape) QTest::keyClick(StartButton(), Qt::Key_Escape);
    else LaterLink()->click();
    ASSERT_TRUE(PumpUntil([&] { return Panel()->isHidden(); }));

    form.Engine().Do(commands::RemoveFolders{{watched}});
    form.Engine().Do(commands::AddFolder{watched});
    QApplication::processEvents();
    EXPECT_TRUE(Panel()->isHidden());
    EXPECT_FALSE(form.Engine().Scanning());
    EXPECT_FALSE(Copied());
  }
}

// A user whose folders and storage folder were chosen in an earlier run is not asked.
TEST_F(FirstBackupOnceTest, ASetUpCompleteAtStartIsNoFirstSetUp) {
  WriteFile(dataFolder + "/folders.dat", watched + "\r\n");
  settings.Store().WriteText("Replivo", keys::kStorageFolder, storage);
  CreateAndShow();
  const std::string other = folder / "other";
  std::filesystem::create_directories(other);
  form.Engine().Do(commands::AddFolder{other});
  QApplication::processEvents();
  EXPECT_TRUE(Panel()->isHidden());
  EXPECT_FALSE(form.Engine().CurrentState().firstBackupOffered);
}

}  // namespace
}  // namespace replivo
