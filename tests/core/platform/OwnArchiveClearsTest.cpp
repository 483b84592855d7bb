#include "platform/common/OwnArchiveClears.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace replivo::platform {
namespace {

using std::chrono::milliseconds;
using State = OwnArchiveClears::FileState;

constexpr std::uint32_t kArchive = OwnArchiveClears::kArchiveBit;
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;

// The file as the copy read it and as the clear left it, and variations of it.
const FileStamp kCopied{100, 1'700'000'000'000'000'000, 42};
const State kLeft{kCopied, 0};
State With(FileStamp stamp, std::uint32_t attributes = 0) { return {stamp, attributes}; }

// One step of a scripted run: at a time, what the clear or the watcher does with a file.
struct Step {
  int atMs;
  enum { Clearing, Cleared, Abandon, Report } action;
  std::string key;
  // Clearing: the file expected; Cleared: the file read back; Report: the file as the
  // watcher sees it (nothing: it cannot be looked at).
  std::optional<State> file;
  // Report: "dropped" (the clear's own), "reported" after a look, or "reported unlooked".
  std::string expected;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
};

// The clear as ClearArchiveAttributeIfUnchanged makes it: expected, then read back.
std::vector<Step> ClearAt(int atMs, const std::string& key, const State& left = kLeft) {
  return {{atMs, Step::Clearing, key, State{left.stamp, left.attributes & ~kArchive}, ""},
          {atMs, Step::Cleared, key, left, ""}};
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

class OwnArchiveClearsTest : public ::testing::TestWithParam<Script> {};

TEST_P(OwnArchiveClearsTest, FollowsTheScript) {
  OwnArchiveClears clears(milliseconds(5000));
  const auto start = OwnArchiveClears::Clock::time_point{};
  for (const Step& step : GetParam().steps) {
    const auto now = start + milliseconds(step.atMs);
    SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms, " + step.key);
    switch (step.action) {
      case Step::Clearing:
        clears.Clearing(step.key, *step.file, now);
        break;
      case Step::Cleared:
        clears.Cleared(step.key, *step.file, now);
        break;
      case Step::Abandon:
        clears.Abandon(step.key);
        break;
      case Step::Report:
        // As the watcher does it: the file is looked at only when a clear is expected.
        if (!clears.Expects(step.key, now)) {
          EXPECT_EQ("reported unlooked", step.expected);
        } else {
          EXPECT_EQ(clears.TakeOwnReport(step.key, step.file, now) ? "dropped" : "reported", step.expected);
        }
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, OwnArchiveClearsTest,
    ::testing::Values(
        Script{"NoClearNoLook", {{0, Step::Report, "f", kLeft, "reported unlooked"}}},
        Script{"TheClearsReportIsDroppedOnce",
               Then(ClearAt(0, "f"), {{10, Step::Report, "f", kLeft, "dropped"},
                                      // Used up: a second report of the same file is reported.
                                      {20, Step::Report, "f", kLeft, "reported unlooked"}})},
        Script{"AWriteChangingTheSizeIsReported",
               Then(ClearAt(0, "f"), {{10, Step::Report, "f", With({101, kCopied.modifiedNs, 42}), "reported"},
                                      {20, Step::Report, "f", kLeft, "reported unlooked"}})},
        Script{"AWriteChangingTheLastWriteTimeIsReported",
               Then(ClearAt(0, "f"), {{10, Step::Report, "f", With({100, kCopied.modifiedNs + 100, 42}), "reported"}})},
        Script{"AnotherFileInItsPlaceIsReported",
               Then(ClearAt(0, "f"), {{10, Step::Report, "f", With({100, kCopied.modifiedNs, 43}), "reported"}})},
        Script{"AUsersReadOnlyIsReported",
               Then(ClearAt(0, "f"), {{10, Step::Report, "f", With(kCopied, kReadOnly), "reported"}})},
        Script{"AUsersHiddenIsReported",
               Then(ClearAt(0, "f", State{kCopied, kHidden}),
                    {{10, Step::Report, "f", With(kCopied, 0), "reported"}})},
        Script{"AFileThatCannotBeLookedAtIsReported",
               Then(ClearAt(0, "f"), {{10, Step::Report, "f", std::nullopt, "reported"}})},
        Script{"TheOtherAttributesAsTheClearLeftThemAreTheClears",
               Then(ClearAt(0, "f", State{kCopied, kHidden | kReadOnly}),
                    {{10, Step::Report, "f", With(kCopied, kHidden | kReadOnly), "dropped"}})},
        Script{"AnExpiredClearIsReported",
               Then(ClearAt(0, "f"), {{4999, Step::Report, "g", kLeft, "reported unlooked"},
                                      {5000, Step::Report, "f", kLeft, "reported unlooked"}})},
        Script{"AClearIsKnownUntilItExpires",
               Then(ClearAt(0, "f"), {{4999, Step::Report, "f", kLeft, "dropped"}})},
        Script{"ARecordedClearAgainStartsAfresh",
               Then(Then(ClearAt(0, "f"), {{10, Step::Report, "f", kLeft, "dropped"}}),
                    Then(ClearAt(3000, "f"), {{7000, Step::Report, "f", kLeft, "dropped"},
                                              {7010, Step::Report, "f", kLeft, "reported unlooked"}}))},
        Script{"FilesAreIndependent",
               Then(Then(ClearAt(0, "a"), ClearAt(100, "b")),
                    {{200, Step::Report, "b", With({5, 5, 5}), "reported"},
                     {300, Step::Report, "a", kLeft, "dropped"},
                     {400, Step::Report, "c", kLeft, "reported unlooked"}})},
        // The system may report the clear before the clearing thread reads the file back:
        // until then the archive bit is not known, and not compared.
        Script{"AReportBeforeTheReadBackIsTheClearsWhateverTheArchiveBit",
               {{0, Step::Clearing, "f", kLeft, ""},
                {5, Step::Report, "f", With(kCopied, kArchive), "dropped"},
                {6, Step::Cleared, "f", With(kCopied, kArchive), ""},
                {10, Step::Report, "f", kLeft, "reported unlooked"}}},
        Script{"AReportBeforeTheReadBackStillSeesAWrite",
               {{0, Step::Clearing, "f", kLeft, ""},
                {5, Step::Report, "f", With({100, kCopied.modifiedNs + 1, 42}, kArchive), "reported"}}},
        // Where the file system keeps the attribute cleared, a write that sets it again is
        // reported even when it leaves the size and the last-write time as they were.
        Script{"TheArchiveBitSetAgainAfterAKeptClearIsReported",
               Then(ClearAt(0, "f", State{kCopied, 0}),
                    {{10, Step::Report, "f", With(kCopied, kArchive), "reported"}})},
        // Where it keeps the bit set whatever is asked (Wine), the clear's report still is
        // the clear's.
        Script{"AFileSystemThatKeepsTheArchiveBitSet",
               Then(ClearAt(0, "f", State{kCopied, kArchive}),
                    {{10, Step::Report, "f", With(kCopied, kArchive), "dropped"}})},
        Script{"AFileChangedBetweenTheClearAndItsReadBackIsNoClear",
               {{0, Step::Clearing, "f", kLeft, ""},
                {1, Step::Cleared, "f", With({7, kCopied.modifiedNs, 42}), ""},
                {10, Step::Report, "f", With({7, kCopied.modifiedNs, 42}), "reported unlooked"}}},
        Script{"AnAttributeChangedBetweenTheClearAndItsReadBackIsNoClear",
               {{0, Step::Clearing, "f", kLeft, ""},
                {1, Step::Cleared, "f", With(kCopied, kHidden), ""},
                {10, Step::Report, "f", With(kCopied, kHidden), "reported unlooked"}}},
        Script{"AnAbandonedClearIsReported",
               {{0, Step::Clearing, "f", kLeft, ""},
                {1, Step::Abandon, "f", std::nullopt, ""},
                {10, Step::Report, "f", kLeft, "reported unlooked"}}},
        Script{"AReadBackWithoutAClearRecordsNothing",
               {{0, Step::Cleared, "f", kLeft, ""}, {10, Step::Report, "f", kLeft, "reported unlooked"}}},
        Script{"AReadBackAfterExpiryRecordsNothing",
               {{0, Step::Clearing, "f", kLeft, ""},
                {5000, Step::Cleared, "f", kLeft, ""},
                {5001, Step::Report, "f", kLeft, "reported unlooked"}}}),
    [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });

// Expired records go, however many files were cleared: a long run does not keep them all.
TEST(OwnArchiveClearsExpiryTest, ExpiredRecordsAreDroppedAsNewOnesCome) {
  OwnArchiveClears clears(milliseconds(1000));
  const auto start = OwnArchiveClears::Clock::time_point{};
  for (int i = 0; i < 1000; ++i) {
    clears.Clearing("f" + std::to_string(i), kLeft, start + milliseconds(i * 10));
    clears.Cleared("f" + std::to_string(i), kLeft, start + milliseconds(i * 10));
  }
  // Only the last second's are kept, the one made at 9000 ms (f900) the oldest.
  EXPECT_EQ(clears.RecordCount(), 100u);
  const auto now = start + milliseconds(9995);
  EXPECT_FALSE(clears.Expects("f899", now));
  EXPECT_TRUE(clears.Expects("f900", now));
  EXPECT_TRUE(clears.Expects("f999", now));
  EXPECT_EQ(clears.RecordCount(), 100u);
  EXPECT_TRUE(clears.TakeOwnReport("f999", kLeft, now));
  EXPECT_EQ(clears.RecordCount(), 99u);
}

}  // namespace
}  // namespace replivo::platform
