#include "monitor/UnwatchedFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace replivo {
namespace {

using platform::UnwatchedFolder;
using platform::UnwatchedReason;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using std::chrono::minutes;

const auto kStart = UnwatchedFolders::Clock::time_point{};
const std::vector<std::string> kListed = {"/w"};

UnwatchedFolder Limit(const std::string& folder) { return {folder, UnwatchedReason::WatchLimit}; }

// Folders that leave the watch's list were unwatched until now: what changed in them went
// unseen, and they are scanned at once. Those still on it wait for the passes.
TEST(UnwatchedFoldersTest, FoldersThatLeaveTheListAreScannedAtOnce) {
  UnwatchedFolders folders(minutes(5));
  EXPECT_THAT(folders.Follow({Limit("/w/a"), Limit("/w/b"), Limit("/w/c")}, kListed, kStart), IsEmpty());
  EXPECT_THAT(folders.Follow({Limit("/w/a"), Limit("/w/c"), Limit("/w/d")}, kListed, kStart + minutes(1)), ElementsAre("/w/b"));
  EXPECT_THAT(folders.Follow({}, kListed, kStart + minutes(2)), UnorderedElementsAre("/w/a", "/w/c", "/w/d"));
  EXPECT_EQ(folders.NextPassAt(), std::nullopt);
}

// A pass has the watch try again first; its answer, whatever it says, has every folder the
// list held scanned: those it could watch now, and those it still could not.
TEST(UnwatchedFoldersTest, APassScansEveryFolderOnceTheWatchHasAnswered) {
  UnwatchedFolders folders(minutes(5));
  folders.Follow({Limit("/w/a"), Limit("/w/b")}, kListed, kStart);
  EXPECT_FALSE(folders.StartPass(kStart + minutes(5) - std::chrono::seconds(1)));
  ASSERT_TRUE(folders.StartPass(kStart + minutes(5)));
  EXPECT_EQ(folders.NextPassAt(), kStart + minutes(10));
  EXPECT_THAT(folders.Follow({Limit("/w/b")}, kListed, kStart + minutes(5)), UnorderedElementsAre("/w/a", "/w/b"));
  // The answer was taken: later changes scan only what leaves the list.
  EXPECT_THAT(folders.Follow({Limit("/w/b"), Limit("/w/e")}, kListed, kStart + minutes(6)), IsEmpty());
}

// A folder no longer listed is not backed up: what was unwatched below it is not scanned
// when a new watch leaves it out.
TEST(UnwatchedFoldersTest, FoldersBelowAFolderNoLongerListedAreNotScanned) {
  UnwatchedFolders folders(minutes(5));
  folders.Follow({Limit("/w/a"), Limit("/w-other/b"), Limit("/x/c")}, {"/w", "/x"}, kStart);
  EXPECT_THAT(folders.Follow({}, {"/w"}, kStart + minutes(1)), ElementsAre("/w/a"));
}

// A paused monitor watches nothing: nothing is said to be unwatched, nor scanned for it,
// and a pass asked for before is not answered by the next watch's list.
TEST(UnwatchedFoldersTest, ClearedNothingIsUnwatchedNorScanned) {
  UnwatchedFolders folders(minutes(5));
  folders.Follow({Limit("/w/a")}, kListed, kStart);
  ASSERT_TRUE(folders.StartPass(kStart + minutes(5)));
  folders.Clear();
  EXPECT_EQ(folders.Summary(), UnwatchedSummary{});
  EXPECT_EQ(folders.NextPassAt(), std::nullopt);
  EXPECT_THAT(folders.Follow({Limit("/w/a")}, kListed, kStart + minutes(6)), IsEmpty());
}

TEST(UnwatchedFoldersTest, TheSummaryCountsTheFoldersAndGivesTheReasons) {
  UnwatchedFolders folders(minutes(5));
  EXPECT_EQ(folders.Summary(), UnwatchedSummary{});
  folders.Follow({Limit("/w/a"), {"/w/b", UnwatchedReason::Permission}, {"/x", UnwatchedReason::InstanceLimit}}, kListed, kStart);
  EXPECT_EQ(folders.Summary(), (UnwatchedSummary{3, true, true, minutes(5)}));
}

// The limit is named where it kept any folder out: it keeps out far more than permissions.
TEST(UnwatchedFoldersTest, TheTextNamesTheCountTheReasonAndTheScans) {
  const struct {
    UnwatchedSummary summary;
    std::string separator;
    std::string text;
  } cases[] = {
      {{}, ",", ""},
      {{2000, true, false, minutes(5)}, ",", "2,000 folders not watched (inotify limit): scanned every 5 minutes"},
      {{1, false, true, minutes(5)}, ",", "1 folder not watched (no access): scanned every 5 minutes"},
      {{1234567, true, true, minutes(1)}, ".", "1.234.567 folders not watched (inotify limit): scanned every minute"},
      {{999, true, false, minutes(10)}, ",", "999 folders not watched (inotify limit): scanned every 10 minutes"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnwatchedFoldersText(c.summary, c.separator), c.text);
}

}  // namespace
}  // namespace replivo
