// Restores ordered against the controller's clone runs and thinning passes, with a real
// service on a real event loop; the controller's part is played by the test: it asks
// before it starts a run or a pass and says when one ended.
#include "app/RestoreJobs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/StorageLayout.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Exists;
using testing::Minutes;
using testing::PumpUntil;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

const char* NameOf(RunOrigin origin) {
  switch (origin) {
    case RunOrigin::User: return "run by the user";
    case RunOrigin::LiveCloning: return "live run";
    case RunOrigin::ScanEnd: return "run after a scan";
  }
  return "";
}

// documents/a.txt backed up and gone from its place; b.txt backed up and changed since.
class RestoreJobsTest : public ::testing::Test {
 protected:
  // Before the service's thread starts its event loop.
  static void SetUpTestSuite() { testing::CoreApplication(); }

  RestoreJobsTest() {
    layout.PutCopy(source + "/a.txt", "a", Minutes(1));
    layout.PutCopy(source + "/b.txt", "b", Minutes(1));
    WriteFile(source + "/b.txt", "the user's edit");
    jobs.Service().SetStorageFolder(storage);
    QObject::connect(&jobs.Service(), &RestoreService::ReplaceAsked, [this] { ++asked; });
    QObject::connect(&jobs.Service(), &RestoreService::RestoreFinished,
                     [this](const RestoreSummary& summary) { finished = summary; });
    QObject::connect(&jobs, &RestoreJobs::RestoringChanged, [this] { restoringSeen.push_back(jobs.Restoring()); });
  }
  void StartRestore(const std::string& name) {
    ASSERT_TRUE(jobs.Service().StartRestore({{source + "/" + name}, std::nullopt, "", 0}));
  }
  // A trip through the service's thread: a restore that had begun before has written by
  // the time it is back, or stands at its question.
  void RoundTrip() {
    bool listed = false;
    const auto connection =
        QObject::connect(&jobs.Service(), &RestoreService::FolderListed, [&] { listed = true; });
    jobs.Service().ListFolder(source);
    ASSERT_TRUE(PumpUntil([&] { return listed; }));
    QObject::disconnect(connection);
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string source = folder / "documents";
  testing::StorageLayout layout{storage};
  EngineState state;
  std::vector<std::string> started;  // what the callbacks started, in order
  RestoreJobs jobs{state,
                   {.thinning = [this] { started.push_back("thinning"); },
                    .cloneRun = [this](RunOrigin origin) { started.push_back(NameOf(origin)); }}};
  int asked = 0;
  std::optional<RestoreSummary> finished;
  std::vector<bool> restoringSeen;
};

TEST_F(RestoreJobsTest, ARestoreWaitsForTheRunGoingToStopAndTheRunGoesOnAfterIt) {
  ASSERT_TRUE(jobs.Admit(StorageJob::CloneRun, RunOrigin::ScanEnd));
  StartRestore("a.txt");
  EXPECT_TRUE(jobs.Restoring());
  EXPECT_TRUE(state.HoldQueue);  // the run stops after its file in hand
  RoundTrip();
  EXPECT_FALSE(Exists(source + "/a.txt"));

  jobs.CloneRunEnded(true, RunOrigin::ScanEnd);
  ASSERT_TRUE(PumpUntil([&] { return finished.has_value(); }));
  EXPECT_EQ(finished->restored, 1u);
  EXPECT_EQ(ReadFile(source + "/a.txt"), "a");
  EXPECT_THAT(started, ElementsAre("run after a scan"));
  EXPECT_FALSE(state.HoldQueue);
  EXPECT_FALSE(jobs.Restoring());
  EXPECT_THAT(restoringSeen, ElementsAre(true, false));
}

// Also while the restore stands at its question: the copies and the thinning wait, and
// start once it has ended; a run the user asked for is told as the user's.
TEST_F(RestoreJobsTest, WhileARestoreIsUnderWayThinningAndRunsWaitForItsEnd) {
  StartRestore("b.txt");
  ASSERT_TRUE(PumpUntil([&] { return asked == 1; }));
  EXPECT_FALSE(jobs.Admit(StorageJob::CloneRun, RunOrigin::LiveCloning));
  EXPECT_FALSE(jobs.Admit(StorageJob::Thinning));
  EXPECT_FALSE(jobs.Admit(StorageJob::CloneRun, RunOrigin::User));
  EXPECT_FALSE(jobs.Admit(StorageJob::CloneRun, RunOrigin::LiveCloning));
  EXPECT_THAT(started, IsEmpty());

  jobs.Service().AnswerReplace(true);
  ASSERT_TRUE(PumpUntil([&] { return finished.has_value(); }));
  EXPECT_EQ(ReadFile(source + "/b.txt"), "b");
  EXPECT_THAT(started, ElementsAre("thinning", "run by the user"));
  EXPECT_TRUE(jobs.Admit(StorageJob::CloneRun, RunOrigin::LiveCloning));
  EXPECT_TRUE(jobs.Admit(StorageJob::Thinning));
}

// A restore waits for a thinning pass; waiting, it already holds off a new clone run,
// so that a stream of live copies cannot keep it from beginning.
TEST_F(RestoreJobsTest, ARestoreWaitsForAThinningPassAndHoldsOffNewRunsMeanwhile) {
  ASSERT_TRUE(jobs.Admit(StorageJob::Thinning));
  ASSERT_TRUE(jobs.Admit(StorageJob::CloneRun, RunOrigin::LiveCloning));
  StartRestore("a.txt");
  jobs.CloneRunEnded(false, RunOrigin::LiveCloning);  // it had finished on its own
  EXPECT_FALSE(jobs.Admit(StorageJob::CloneRun, RunOrigin::LiveCloning));
  RoundTrip();
  EXPECT_FALSE(Exists(source + "/a.txt"));

  jobs.ThinningEnded();
  ASSERT_TRUE(PumpUntil([&] { return finished.has_value(); }));
  EXPECT_EQ(ReadFile(source + "/a.txt"), "a");
  EXPECT_THAT(started, ElementsAre("live run"));
}

// At the program's end the restore ends as a cancel, and nothing is started after it.
TEST_F(RestoreJobsTest, AtShutdownTheRestoreEndsAndNothingStartsAfterIt) {
  WriteFile(source + "/a.txt", "changed too");
  ASSERT_TRUE(jobs.Service().StartRestore({{source}, std::nullopt, "", 0}));
  ASSERT_TRUE(PumpUntil([&] { return asked == 1; }));
  EXPECT_FALSE(jobs.Admit(StorageJob::CloneRun, RunOrigin::User));
  jobs.Shutdown();
  // What the restore's end would start goes through this thread's events.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_THAT(started, IsEmpty());
  EXPECT_EQ(ReadFile(source + "/a.txt"), "changed too");
  EXPECT_EQ(ReadFile(source + "/b.txt"), "the user's edit");
}

}  // namespace
}  // namespace replivo
