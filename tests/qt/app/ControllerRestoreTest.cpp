// A restore through the controller's own service: the controller shows it and holds its
// copies while it is under way, and copies what waited once it has ended.
#include "app/Controller.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/RecordingSink.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::Contains;
using replivo::testing::PumpUntil;
using replivo::testing::ReadFile;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

// Holds a started controller with a source folder and a storage folder, and records what its
// signals report. A test answers the replace question itself, so a restore stays open for as long
// as the test needs.
class ControllerRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    replivo::testing::CoreApplication();
    std::filesystem::create_directories(storage);
    controller.Start();
    // Loading goes on after Start has returned, so the options and folders are set once it has
    // ended.
    ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
    controller.Settings().SetOptions({.storageFolder = storage});
    controller.Do(commands::SetFolders{{source}});
    // The restore service is told the storage folder by a call of its own, beside the option set
    // above.
    controller.Restores().SetStorageFolder(storage);
    QObject::connect(&controller, &Controller::StateChanged,
                     [this](const ControllerState& state) { states.push_back(state.activity); });
    QObject::connect(&controller.Restores(), &RestoreService::ReplaceAsked, [this] { ++asked; });
    QObject::connect(&controller.Restores(), &RestoreService::RestoreFinished,
                     [this](const RestoreSummary& summary) { finished = summary; });
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string source = folder / "source";
  Controller controller{ControllerSetup{.dataFolder = folder / "data"}};
  std::vector<Activity> states;
  int asked = 0;
  std::optional<RestoreSummary> finished;
};

TEST_F(ControllerRestoreTest, WhileARestoreIsUnderWayNothingIsCopiedAndWhatWaitedIsCopiedAfter) {
  // The copy of report.txt, and the user's edit of it since; new.txt waits in the queue.
  WriteFile(storage + source + "/report.txt", "the copy");
  // A copy lies at the storage path followed by the whole source path: storage /t/storage and
  // source /t/source give /t/storage/t/source/report.txt. The two texts differ, so the file's
  // content shows later which one won.
  WriteFile(source + "/report.txt", "the user's edit");
  WriteFile(source + "/new.txt", "new");
  replivo::testing::RecordingSink sink;
  // The file is put straight into the queue; 3 is the length of "new" in bytes.
  controller.State().Enqueue(source + "/new.txt", 3, sink);
  ASSERT_TRUE(controller.Restores().StartRestore({{source + "/report.txt"}, std::nullopt, "", 0}));
  // The restore now waits for AnswerReplace, so the checks up to that call run at a fixed point in
  // the middle of it.
  ASSERT_TRUE(PumpUntil([&] { return asked == 1; }));
  EXPECT_EQ(controller.CurrentState().activity, Activity::Restoring);

  bool runEnded = false;
  QObject::connect(&controller, &Controller::CloneRunEnded, [&] { runEnded = true; });
  // No second request follows, so the run that ends further down is one the controller starts by
  // itself once the restore is over.
  controller.Do(commands::StartCloneRun{RunOrigin::User});
  EXPECT_FALSE(controller.Cloning());
  EXPECT_FALSE(std::filesystem::exists(storage + source + "/new.txt"));

  controller.Restores().AnswerReplace(true);
  // Both ends are awaited, since the waiting file is copied after the restore and finished alone
  // would be too early to look for it.
  ASSERT_TRUE(PumpUntil([&] { return finished.has_value() && runEnded; }));
  EXPECT_EQ(finished->restored, 1u);
  EXPECT_EQ(ReadFile(source + "/report.txt"), "the copy");
  EXPECT_EQ(ReadFile(storage + source + "/new.txt"), "new");
  EXPECT_THAT(states, Contains(Activity::Restoring));
  EXPECT_EQ(controller.CurrentState().activity, Activity::Idle);
  EXPECT_FALSE(controller.State().HoldQueue);
}

}  // namespace
}  // namespace replivo
