// A run that meets a file changed since the user was shown it stops there with the
// question pending and goes on from the same place once the answer is given: nothing waits.
#include "engine/RestoreRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/StorageLayout.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using testing::Exists;
using testing::Minutes;
using testing::NamesIn;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

class CountingObserver : public RestoreObserver {
 public:
  void Progress(std::size_t done, std::size_t, const std::string& currentPath) override {
    if (!currentPath.empty()) reported.push_back(std::to_string(done) + " " + currentPath);
  }
  bool Cancelled() override { return cancelled; }

  std::vector<std::string> reported;
  bool cancelled = false;
};

// a.txt, b.txt and c.txt backed up; only b.txt is at its place, as the user changed it.
class RestoreRunTest : public ::testing::Test {
 protected:
  RestoreRunTest() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) layout.PutCopy(source + "/" + name, name, Minutes(1));
    WriteFile(source + "/b.txt", "the user's edit");
  }
  // Everything at the destination counts as changed after it was shown.
  std::unique_ptr<RestoreRun> Start() {
    plan = std::make_shared<const RestorePlan>(RestorePlan::Make(StorageCatalog(storage), {{source}, std::nullopt, "", 0}));
    return std::make_unique<RestoreRun>(plan, 0, observer);
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string source = folder / "documents";
  testing::StorageLayout layout{storage};
  std::shared_ptr<const RestorePlan> plan;
  CountingObserver observer;
};

TEST_F(RestoreRunTest, AChangedFileStopsTheRunWithItsQuestionAndTheAnswerGoesOnFromThere) {
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "kept");
    WriteFile(source + "/b.txt", "the user's edit");
    std::filesystem::remove(source + "/a.txt");
    std::filesystem::remove(source + "/c.txt");
    const auto run = Start();

    ASSERT_EQ(run->Go(), RestoreRun::Step::QuestionPending);
    EXPECT_EQ(run->Question(), source + "/b.txt");
    EXPECT_FALSE(run->Finished());
    // Asked again, it stays at its question: only the answer moves it on.
    EXPECT_EQ(run->Go(), RestoreRun::Step::QuestionPending);
    EXPECT_EQ(ReadFile(source + "/b.txt"), "the user's edit");

    run->Answer(replace);
    EXPECT_EQ(run->Question(), "");
    ASSERT_EQ(run->Go(), RestoreRun::Step::Finished);
    EXPECT_TRUE(run->Finished());
    EXPECT_EQ(run->Summary().restored, replace ? 3u : 2u);
    EXPECT_EQ(run->Summary().skipped, replace ? 0u : 1u);
    EXPECT_EQ(ReadFile(source + "/b.txt"), replace ? "b.txt" : "the user's edit");
    EXPECT_EQ(ReadFile(source + "/a.txt"), "a.txt");
    EXPECT_EQ(ReadFile(source + "/c.txt"), "c.txt");
    // Each file is reported once, the one asked about too.
    EXPECT_THAT(observer.reported, ElementsAre("0 " + source + "/a.txt", "1 " + source + "/b.txt", "2 " + source + "/c.txt"));
    EXPECT_THAT(NamesIn(source), ElementsAre("a.txt", "b.txt", "c.txt"));
    // Done, it does nothing more.
    EXPECT_EQ(run->Go(), RestoreRun::Step::Finished);
    observer.reported.clear();
  }
}

// A cancel while the question is open is a No for it and ends the run before the next
// file; what was written before the question is put in place, and nothing is left under a
// temporary name.
TEST_F(RestoreRunTest, ACancelDuringTheQuestionEndsTheRunAndPlacesWhatWasWritten) {
  std::filesystem::remove(source + "/a.txt");
  const auto run = Start();
  ASSERT_EQ(run->Go(), RestoreRun::Step::QuestionPending);
  observer.cancelled = true;
  run->Answer(false);
  ASSERT_EQ(run->Go(), RestoreRun::Step::Finished);
  EXPECT_TRUE(run->Summary().cancelled);
  EXPECT_EQ(run->Summary().restored, 1u);
  EXPECT_EQ(run->Summary().skipped, 1u);
  EXPECT_EQ(ReadFile(source + "/a.txt"), "a.txt");
  EXPECT_EQ(ReadFile(source + "/b.txt"), "the user's edit");
  EXPECT_FALSE(Exists(source + "/c.txt"));
  EXPECT_THAT(NamesIn(source), ElementsAre("a.txt", "b.txt"));
}

// What is there when the answer comes is what the answer is about: a file put back to the
// stored bytes meanwhile is left as it is.
TEST_F(RestoreRunTest, TheFileAskedAboutIsLookedAtAgainWhenTheAnswerComes) {
  WriteFile(source + "/a.txt", "a edited");
  const auto run = Start();
  ASSERT_EQ(run->Go(), RestoreRun::Step::QuestionPending);
  ASSERT_EQ(run->Question(), source + "/a.txt");
  std::filesystem::remove(source + "/a.txt");
  WriteFile(source + "/a.txt", "a.txt");
  run->Answer(true);
  ASSERT_EQ(run->Go(), RestoreRun::Step::QuestionPending);
  EXPECT_EQ(run->Question(), source + "/b.txt");
  run->Answer(true);
  ASSERT_EQ(run->Go(), RestoreRun::Step::Finished);
  EXPECT_EQ(run->Summary().restored, 2u);
  EXPECT_EQ(run->Summary().skipped, 1u);
  EXPECT_EQ(ReadFile(source + "/b.txt"), "b.txt");
}

}  // namespace
}  // namespace replivo
