// What a restore plans from the storage folder alone, and what its run then makes of each
// planned file: the plan says where each file goes and which state it gets, or why it is
// skipped; what only the files themselves can tell (whose a stored file is, whether the
// destination holds its bytes already) the run finds as it writes.
#include "engine/RestorePlan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/RestoreRun.h"
#include "support/OtherUser.h"
#include "support/StorageLayout.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Exists;
using testing::Minutes;
using testing::ModifiedNsOf;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class QuietObserver : public RestoreObserver {
 public:
  void Progress(std::size_t, std::size_t, const std::string&) override {}
  bool Cancelled() override { return false; }
};

// report.txt: kept at minute 10, copied at 30, edited at the source since. gone.txt: copied
// at 5, deleted at 25. later.txt: first copied at 40. same.txt: at the source as copied.
// theirs.txt: a copy another user owns.
class RestorePlanTest : public ::testing::Test {
 protected:
  void Build() {
    layout.PutVersion(source + "/report.txt", "report at 10", Minutes(10));
    layout.PutCopy(source + "/report.txt", "report at 30", Minutes(30));
    WriteSource("report.txt", "report edited", Minutes(35));
    layout.PutCopy(source + "/gone.txt", "gone at 5", Minutes(5));
    layout.RecordDeleted(source + "/gone.txt", Minutes(25));
    layout.PutCopy(source + "/later.txt", "later at 40", Minutes(40));
    WriteSource("later.txt", "later at 40", Minutes(40));
    layout.PutCopy(source + "/same.txt", "same", Minutes(30));
    WriteSource("same.txt", "same", Minutes(45));
    theirs = layout.PutCopy(source + "/theirs.txt", "theirs", Minutes(30));
    otherUser = testing::GiveToOtherUser(theirs);
  }
  void WriteSource(const std::string& name, const std::string& contents, std::int64_t modifiedNs) {
    WriteFile(source + "/" + name, contents);
    testing::SetModified(source + "/" + name, modifiedNs);
  }
  std::string Placed(std::string text) const {
    for (const auto& [mark, path] : {std::pair{std::string("{source}"), source}, {std::string("{elsewhere}"), elsewhere}}) {
      if (text.starts_with(mark)) text = path + text.substr(mark.size());
    }
    return text;
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string source = folder / "documents";
  std::string elsewhere = folder / "elsewhere";
  testing::StorageLayout layout{storage};
  std::string theirs;
  bool otherUser = false;
};

TEST_F(RestorePlanTest, EachFileGetsItsPlaceAndStateOrAReasonAndTheRunFindsTheRest) {
  struct Case {
    const char* what;
    std::vector<std::string> selected;  // below the source folder; "" for the folder itself
    std::optional<std::int64_t> at;
    bool elsewhere;
    // The plan's entry for this file, and how many files it writes.
    std::string file;
    std::string goesTo;
    std::optional<std::string> stateHolds;  // none: skipped, as no state was held then
    bool keepsWhatIsThere;
    std::size_t size;
    // After the run.
    std::size_t restored, skipped;
    std::optional<std::string> thereAfterwards;  // none: nothing there
    bool ownedByOther = false;
  };
  const std::vector<Case> cases = {
      {"in place, the newest", {"report.txt"}, std::nullopt, false,
       "report.txt", "{source}/report.txt", "report at 30", true, 1, 1, 0, "report at 30"},
      {"to a folder", {"report.txt"}, std::nullopt, true,
       "report.txt", "{elsewhere}/report.txt", "report at 30", false, 1, 1, 0, "report at 30"},
      {"a folder to a folder", {""}, std::nullopt, true,
       "report.txt", "{elsewhere}/documents/report.txt", "report at 30", false, 5, 4, 1, "report at 30", true},
      {"at a time", {"report.txt"}, Minutes(20), false,
       "report.txt", "{source}/report.txt", "report at 10", true, 1, 1, 0, "report at 10"},
      {"deleted at that time", {"gone.txt"}, Minutes(26), false,
       "gone.txt", "{source}/gone.txt", std::nullopt, true, 0, 0, 1, std::nullopt},
      {"not made yet at that time", {"later.txt"}, Minutes(20), false,
       "later.txt", "{source}/later.txt", std::nullopt, true, 0, 0, 1, "later at 40"},
      {"a folder at a time", {""}, Minutes(26), false,
       "gone.txt", "{source}/gone.txt", std::nullopt, true, 1, 1, 4, std::nullopt},
      {"not the user's", {"theirs.txt"}, std::nullopt, false,
       "theirs.txt", "{source}/theirs.txt", "theirs", true, 1, 0, 1, std::nullopt, true},
      {"already as asked", {"same.txt"}, std::nullopt, false,
       "same.txt", "{source}/same.txt", "same", true, 1, 0, 1, "same"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.path());
    Build();
    if (c.ownedByOther && !otherUser) {
      std::cout << "[ SKIPPED  ] " << c.what << ": " << testing::kNoOtherUser << "\n";
      continue;
    }
    RestoreRequest request;
    for (const std::string& name : c.selected) request.sourcePaths.push_back(name.empty() ? source : source + "/" + name);
    request.atNs = c.at;
    if (c.elsewhere) request.destinationFolder = elsewhere;
    const std::int64_t sameBefore = ModifiedNsOf(source + "/same.txt");

    const auto plan = std::make_shared<const RestorePlan>(RestorePlan::Make(StorageCatalog(storage), request));
    EXPECT_EQ(plan->Size(), c.size);
    const PlannedFile* entry = nullptr;
    for (const PlannedFile& file : plan->Files()) {
      if (file.sourcePath == source + "/" + c.file) entry = &file;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->destinationPath, Placed(c.goesTo));
    EXPECT_EQ(entry->Written(), c.stateHolds.has_value());
    EXPECT_EQ(entry->skip, c.stateHolds ? PlanSkip::None : PlanSkip::NoStateThen);
    if (c.stateHolds && entry->state) EXPECT_EQ(ReadFile(entry->state->storedPath), *c.stateHolds);
    EXPECT_EQ(entry->keepsWhatIsThere, c.keepsWhatIsThere);
    // A plan writes nothing.
    EXPECT_FALSE(Exists(elsewhere));
    EXPECT_EQ(ReadFile(source + "/report.txt"), "report edited");

    QuietObserver observer;
    RestoreRun run(plan, NowNs(), observer);
    ASSERT_EQ(run.Go(), RestoreRun::Step::Finished);
    const RestoreSummary& summary = run.Summary();
    EXPECT_EQ(summary.restored, c.restored);
    EXPECT_EQ(summary.skipped, c.skipped);
    EXPECT_EQ(summary.failed, 0u) << ::testing::PrintToString(summary.failures);
    if (c.thereAfterwards) {
      EXPECT_EQ(ReadFile(entry->destinationPath), *c.thereAfterwards);
    } else {
      EXPECT_FALSE(Exists(entry->destinationPath));
    }
    if (c.ownedByOther) {
      EXPECT_THAT(summary.skips, ElementsAre("Skipped, owned by another user: " + theirs));
    } else {
      EXPECT_THAT(summary.skips, IsEmpty());
    }
    // A file already as asked is not written again.
    EXPECT_EQ(ModifiedNsOf(source + "/same.txt"), sameBefore);
  }
}

// The plan holds the files of the selected paths in the order they are written, each once,
// also where a selected folder and a file in it are both chosen.
TEST_F(RestorePlanTest, TheFilesOfEachSelectedPathComeTogetherInPathOrder) {
  layout.PutCopy(source + "/b.txt", "b", Minutes(1));
  layout.PutCopy(source + "/sub/a.txt", "a", Minutes(1));
  layout.PutCopy(source + "/a.txt", "a", Minutes(1));
  const RestorePlan plan = RestorePlan::Make(StorageCatalog(storage), {{source + "/sub", source}, std::nullopt, elsewhere, 0});
  std::vector<std::string> order;
  for (const PlannedFile& file : plan.Files()) order.push_back(file.destinationPath);
  EXPECT_THAT(order, ElementsAre(elsewhere + "/sub/a.txt", elsewhere + "/documents/a.txt",
                                 elsewhere + "/documents/b.txt", elsewhere + "/documents/sub/a.txt"));
  EXPECT_EQ(plan.Size(), 4u);
}

}  // namespace
}  // namespace replivo
