// The restore service on its own thread, driven through a real event loop over real
// folders: what the window asks of it and what comes back.
#include "app/RestoreService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/StorageLayout.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using testing::Exists;
using testing::Minutes;
using testing::NamesIn;
using testing::PumpUntil;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// What the service said, as the window would hear it.
struct Heard {
  std::optional<ListedFolder> listed;
  std::optional<std::size_t> counted;
  std::uint64_t countRequest = 0;
  std::vector<std::string> asked;
  std::optional<RestoreSummary> finished;
};

// documents/a.txt, b.txt, c.txt backed up at minute 1, and a.txt kept at minute 0 before;
// b.txt is at its place, changed by the user since.
class RestoreServiceTest : public ::testing::Test {
 protected:
  // Before the service's thread starts its event loop.
  static void SetUpTestSuite() { testing::CoreApplication(); }

  RestoreServiceTest() {
    layout.PutVersion(source + "/a.txt", "a at 0", Minutes(0));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) layout.PutCopy(source + "/" + name, name, Minutes(1));
    WriteFile(source + "/b.txt", "the user's edit");
    Listen(*service);
    service->SetStorageFolder(storage);
  }
  void Listen(RestoreService& listened) {
    QObject::connect(&listened, &RestoreService::FolderListed,
                     [this](std::uint64_t, const ListedFolder& folder) { heard.listed = folder; });
    QObject::connect(&listened, &RestoreService::FilesCounted, [this](std::uint64_t request, std::size_t count) {
      heard.countRequest = request;
      heard.counted = count;
    });
    QObject::connect(&listened, &RestoreService::ReplaceAsked,
                     [this](const QString& path) { heard.asked.push_back(path.toStdString()); });
    QObject::connect(&listened, &RestoreService::RestoreFinished,
                     [this](const RestoreSummary& summary) { heard.finished = summary; });
  }
  // Counted, then that plan restored in place; shown before b.txt was changed.
  void CountAndRestore(std::optional<std::int64_t> at = std::nullopt) {
    service->CountFiles({source}, at);
    ASSERT_TRUE(PumpUntil([&] { return heard.counted.has_value(); }));
    ASSERT_TRUE(service->StartPlannedRestore(heard.countRequest, 0));
  }
  bool AskedAbout(std::size_t count) const { return heard.asked.size() == count; }
  // A trip through the service's thread: what was posted there before has run.
  void RoundTrip() {
    heard.listed.reset();
    service->ListFolder(source);
    ASSERT_TRUE(PumpUntil([&] { return heard.listed.has_value(); }));
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string source = folder / "documents";
  testing::StorageLayout layout{storage};
  Heard heard;
  std::unique_ptr<RestoreService> service = std::make_unique<RestoreService>();
};

TEST_F(RestoreServiceTest, AListingComesBackWithTheRequestsAnswer) {
  WriteFile(storage + source + "/sub/d.txt", "d");
  const std::uint64_t request = service->ListFolder(source);
  std::uint64_t answered = 0;
  QObject::connect(service.get(), &RestoreService::FolderListed,
                   [&](std::uint64_t number, const ListedFolder&) { answered = number; });
  ASSERT_TRUE(PumpUntil([&] { return heard.listed.has_value(); }));
  EXPECT_EQ(answered, request);
  EXPECT_TRUE(heard.listed->storageFolderThere);
  std::vector<std::string> files;
  for (const StoredFile& file : heard.listed->contents.files) files.push_back(file.sourcePath);
  EXPECT_THAT(files, ElementsAre(source + "/a.txt", source + "/b.txt", source + "/c.txt"));
  EXPECT_THAT(heard.listed->contents.folderNames, ElementsAre("sub"));
  EXPECT_THAT(heard.listed->folderThereAtSource, ElementsAre(false));
}

// The count is the plan's size, and the restore writes that plan: what came into the
// storage folder after the count is not read again, unless something else wrote there.
TEST_F(RestoreServiceTest, TheCountIsThePlanTheRestoreWrites) {
  std::filesystem::remove(source + "/b.txt");
  service->CountFiles({source}, Minutes(0) + 1);
  ASSERT_TRUE(PumpUntil([&] { return heard.counted.has_value(); }));
  EXPECT_EQ(*heard.counted, 1u);  // only a.txt was there then
  service->CountFiles({source}, std::nullopt);
  heard.counted.reset();
  ASSERT_TRUE(PumpUntil([&] { return heard.counted.has_value(); }));
  EXPECT_EQ(*heard.counted, 3u);
  // A plan superseded by a newer count is not run.
  EXPECT_FALSE(service->StartPlannedRestore(heard.countRequest - 1, 0));

  layout.PutCopy(source + "/new.txt", "came later", Minutes(2));
  ASSERT_TRUE(service->StartPlannedRestore(heard.countRequest, 0));
  ASSERT_TRUE(PumpUntil([&] { return heard.finished.has_value(); }));
  EXPECT_EQ(heard.finished->restored, 3u);
  EXPECT_FALSE(Exists(source + "/new.txt"));

  // A clone run's end in between: the plan is made anew before it is written.
  std::filesystem::remove(source + "/b.txt");
  heard = {};
  service->CountFiles({source}, std::nullopt);
  ASSERT_TRUE(PumpUntil([&] { return heard.counted.has_value(); }));
  service->StorageFolderWritten();
  ASSERT_TRUE(service->StartPlannedRestore(heard.countRequest, 0));
  ASSERT_TRUE(PumpUntil([&] { return heard.finished.has_value(); }));
  EXPECT_EQ(heard.finished->restored, 2u);  // b.txt and new.txt; a.txt and c.txt are as asked
  EXPECT_EQ(heard.finished->skipped, 2u);
  EXPECT_EQ(ReadFile(source + "/new.txt"), "came later");
}

TEST_F(RestoreServiceTest, AChangedFileIsReplacedOnlyWhenTheAnswerIsYes) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    heard = {};
    CountAndRestore();
    ASSERT_TRUE(PumpUntil([&] { return AskedAbout(1); }));
    EXPECT_THAT(heard.asked, ElementsAre(source + "/b.txt"));
    // While the question is open the thread goes on answering the window.
    service->ListFolder(source);
    ASSERT_TRUE(PumpUntil([&] { return heard.listed.has_value(); }));
    EXPECT_TRUE(service->Restoring());
    EXPECT_FALSE(heard.finished.has_value());

    service->AnswerReplace(yes);
    service->AnswerReplace(!yes);  // nothing is open: ignored
    ASSERT_TRUE(PumpUntil([&] { return heard.finished.has_value(); }));
    EXPECT_FALSE(service->Restoring());
    EXPECT_EQ(heard.finished->restored, yes ? 3u : 2u);
    EXPECT_EQ(ReadFile(source + "/b.txt"), yes ? "b.txt" : "the user's edit");
    EXPECT_EQ(ReadFile(source + "/a.txt"), "a.txt");
    EXPECT_EQ(ReadFile(source + "/c.txt"), "c.txt");
    std::filesystem::remove(source + "/a.txt");
    std::filesystem::remove(source + "/c.txt");
  }
}

TEST_F(RestoreServiceTest, ACancelDuringTheQuestionEndsTheRestoreAsANo) {
  CountAndRestore();
  ASSERT_TRUE(PumpUntil([&] { return AskedAbout(1); }));
  service->CancelRestore();
  ASSERT_TRUE(PumpUntil([&] { return heard.finished.has_value(); }));
  EXPECT_TRUE(heard.finished->cancelled);
  // The answer the window gives afterwards is about nothing any more.
  service->AnswerReplace(true);
  RoundTrip();
  EXPECT_EQ(ReadFile(source + "/b.txt"), "the user's edit");
  EXPECT_FALSE(Exists(source + "/c.txt"));
  EXPECT_EQ(ReadFile(source + "/a.txt"), "a.txt");
  EXPECT_THAT(NamesIn(source), ElementsAre("a.txt", "b.txt"));
}

// The service may go while its question is open, or right after its answer: the restore
// ends there, puts what it wrote in place, and nothing it posted reaches what is gone.
TEST_F(RestoreServiceTest, AnAnswerAfterTheServiceIsGoneEndsNothingBadly) {
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "gone after the answer" : "gone with the question open");
    std::filesystem::remove(source + "/a.txt");
    heard = {};
    service = std::make_unique<RestoreService>();
    Listen(*service);
    service->SetStorageFolder(storage);
    CountAndRestore();
    ASSERT_TRUE(PumpUntil([&] { return AskedAbout(1); }));
    if (answered) service->AnswerReplace(true);
    service.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard.finished.has_value());
    EXPECT_EQ(ReadFile(source + "/a.txt"), "a.txt");
    EXPECT_EQ(ReadFile(source + "/b.txt"), answered ? "b.txt" : "the user's edit");
    // Nothing is left under a temporary name. The end came as a cancel: c.txt may have
    // been written first, or not.
    for (const std::string& name : NamesIn(source)) EXPECT_THAT(name, AnyOf("a.txt", "b.txt", "c.txt"));
    std::filesystem::remove(source + "/c.txt");
  }
}

// The gate decides when a restore begins; one cancelled before it began reads nothing.
TEST_F(RestoreServiceTest, ARestoreBeginsWhenItsGateLetsIt) {
  struct HeldGate : RestoreGate {
    void RestoreAsked(std::function<void()> begin) override { held = std::move(begin); }
    void RestoreEnded() override { ++ended; }
    std::function<void()> held;
    int ended = 0;
  } gate;
  service->SetGate(&gate);
  std::filesystem::remove(source + "/b.txt");
  CountAndRestore();
  ASSERT_TRUE(gate.held);
  EXPECT_FALSE(service->StartRestore({{source}, std::nullopt, "", 0}));  // one at a time
  RoundTrip();
  EXPECT_FALSE(Exists(source + "/b.txt"));
  gate.held();
  ASSERT_TRUE(PumpUntil([&] { return heard.finished.has_value(); }));
  EXPECT_EQ(heard.finished->restored, 3u);
  EXPECT_EQ(gate.ended, 1);

  std::filesystem::remove(source + "/b.txt");
  heard = {};
  ASSERT_TRUE(service->StartRestore({{source}, std::nullopt, "", 0}));
  const std::function<void()> cancelled = std::move(gate.held);
  service->CancelRestore();
  ASSERT_TRUE(heard.finished.has_value());
  EXPECT_TRUE(heard.finished->cancelled);
  EXPECT_EQ(gate.ended, 2);
  // A gate that calls it all the same, late, while the next restore waits to begin.
  ASSERT_TRUE(service->StartRestore({{source + "/c.txt"}, std::nullopt, "", 0}));
  cancelled();
  RoundTrip();
  EXPECT_TRUE(service->Restoring());
  EXPECT_FALSE(Exists(source + "/b.txt"));
  heard = {};
  gate.held();
  ASSERT_TRUE(PumpUntil([&] { return heard.finished.has_value(); }));
  EXPECT_EQ(heard.finished->skipped, 1u);  // c.txt is as asked
  EXPECT_FALSE(Exists(source + "/b.txt"));
  service->SetGate(nullptr);
}

}  // namespace
}  // namespace replivo
