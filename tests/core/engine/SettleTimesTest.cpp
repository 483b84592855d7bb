#include "engine/SettleTimes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace replivo {
namespace {

using std::chrono::milliseconds;

// One step of a script, at a time in ms from its start: a change of a file, a look at
// whether it has settled, a forgetting of the quiet files, or a look at when the first
// waiting file settles.
struct Step {
  enum Action { Write, Close, Other, Waiting, Settled, Forget, First };
  int atMs;
  Action action;
  std::string path = {};
  // Forget: whether a waiting file settled, and how many files are held after it.
  bool settledOne = false;
  std::size_t held = 0;
  // First: when, in ms (-1: no file waits), passing over these.
  int firstMs = 0;
  std::vector<std::string> passOver = {};
};

Step Write(int at, std::string path) { return {at, Step::Write, std::move(path)}; }
Step Close(int at, std::string path) { return {at, Step::Close, std::move(path)}; }
Step Other(int at, std::string path) { return {at, Step::Other, std::move(path)}; }
Step Waiting(int at, std::string path) { return {at, Step::Waiting, std::move(path)}; }
Step Settled(int at, std::string path) { return {at, Step::Settled, std::move(path)}; }
Step Forget(int at, bool settledOne, std::size_t held) { return {at, Step::Forget, {}, settledOne, held}; }
Step First(int at, int firstMs, std::vector<std::string> passOver = {}) {
  return {at, Step::First, {}, false, 0, firstMs, std::move(passOver)};
}

struct Script {
  const char* name;
  std::vector<Step> steps;
};

class SettleTimesTest : public ::testing::TestWithParam<Script> {};

TEST_P(SettleTimesTest, FollowsTheScript) {
  SettleTimes times(milliseconds(2000));
  const auto start = SettleTimes::Clock::time_point{} + std::chrono::hours(1);
  for (const Step& step : GetParam().steps) {
    const auto now = start + milliseconds(step.atMs);
    SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms " + step.path);
    switch (step.action) {
      case Step::Write:
        times.Changed(step.path, FileChange::Written, now);
        break;
      case Step::Close:
        times.Changed(step.path, FileChange::Closed, now);
        break;
      case Step::Other:
        times.Changed(step.path, FileChange::None, now);
        break;
      case Step::Waiting:
        EXPECT_FALSE(times.Settled(step.path, now));
        break;
      case Step::Settled:
        EXPECT_TRUE(times.Settled(step.path, now));
        break;
      case Step::Forget:
        EXPECT_EQ(times.Forget(now), step.settledOne);
        EXPECT_EQ(times.Count(), step.held);
        break;
      case Step::First: {
        const auto first = times.FirstSettles([&](std::string_view path) {
          return std::find(step.passOver.begin(), step.passOver.end(), path) != step.passOver.end();
        });
        if (step.firstMs < 0) {
          EXPECT_EQ(first, std::nullopt);
        } else {
          EXPECT_EQ(first, start + milliseconds(step.firstMs));
        }
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SettleTimesTest,
    ::testing::Values(
        Script{"AFileNeverReportedIsSettled", {Settled(0, "/a"), First(0, -1), Forget(0, false, 0)}},
        Script{"AWrittenFileSettlesOnceQuietForTheSettleTime",
               {Write(0, "/a"), Waiting(1999, "/a"), Settled(2000, "/a"), Settled(2000, "/b")}},
        // A recording or a download: written every second, it never settles while it grows.
        Script{"EachWriteOfAGrowingFileStartsTheWaitAnew",
               {Write(0, "/rec"), Write(1000, "/rec"), Write(2000, "/rec"), Write(3000, "/rec"),
                Waiting(2999, "/rec"), Waiting(4999, "/rec"), First(4999, 5000), Settled(5000, "/rec")}},
        // An ordinary save: written and closed.
        Script{"TheFirstCloseEndsTheWaitAtOnce",
               {Write(0, "/doc"), Waiting(0, "/doc"), Close(10, "/doc"), Settled(10, "/doc"), First(10, -1)}},
        Script{"ACloseWithoutAWriteSettlesTheFile", {Close(0, "/a"), Settled(0, "/a")}},
        // A log opened for each line, a download written in pieces: closed again before it
        // was quiet, it waits to be quiet as well.
        Script{"ASecondCloseBeforeTheFileWasQuietShowsItWrittenInPieces",
               {Write(0, "/log"), Close(10, "/log"), Settled(10, "/log"), Write(500, "/log"), Waiting(500, "/log"),
                Close(510, "/log"), Waiting(2509, "/log"), Settled(2510, "/log")}},
        Script{"AFileQuietForTheSettleTimeIsForgottenAndItsNextCloseIsAFirstAgain",
               {Write(0, "/doc"), Close(10, "/doc"), Forget(2009, false, 1), Forget(2010, false, 0),
                Write(5000, "/doc"), Close(5010, "/doc"), Settled(5010, "/doc")}},
        // A scan's find, a creation, a change of attributes: they neither start a wait nor
        // end or lengthen one.
        Script{"AChangeThatIsNoWriteLeavesTheWaitAsItWas",
               {Other(0, "/new"), Settled(0, "/new"), Forget(0, false, 0), Write(0, "/a"), Other(1500, "/a"),
                Waiting(1999, "/a"), Settled(2000, "/a")}},
        // Only the files reported within the settle time are held.
        Script{"ForgetTellsWhetherAWaitingFileSettled",
               {Write(0, "/a"), Close(0, "/b"), Write(1000, "/c"), Forget(1999, false, 3), Forget(2000, true, 1),
                First(2000, 3000), Forget(3000, true, 0), First(3000, -1)}},
        Script{"TheFirstToSettleIsTheEarliestWaitingFileNotPassedOver",
               {Write(0, "/a"), Write(500, "/b"), Close(600, "/c"), First(600, 2000), First(600, 2500, {"/a"}),
                First(600, -1, {"/a", "/b"}), Write(1000, "/a"), First(1000, 2500), First(1000, 3000, {"/b"})}},
        Script{"ATimeBeforeTheLastCountsAsTheLast",
               {Write(1000, "/a"), Write(500, "/b"), Waiting(2999, "/b"), Settled(3000, "/b")}}),
    [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });

}  // namespace
}  // namespace replivo
