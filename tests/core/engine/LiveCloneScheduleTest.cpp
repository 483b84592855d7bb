#include "engine/LiveCloneSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace replivo {
namespace {

using std::chrono::milliseconds;

// One step of a scripted run: at a time, a file queued, the waiting files taken by a run,
// a look at when a run is due (dueAtMs -1: nothing waits), or the time the first queued
// file can be taken (dueAtMs -1: none is free).
struct Step {
  int atMs;
  enum { Queue, Take, Look, Ready } action;
  int dueAtMs = 0;
};

struct Script {
  const char* name;
  int settleMs;
  int longestWaitMs;
  std::vector<Step> steps;
};

class LiveCloneScheduleTest : public ::testing::TestWithParam<Script> {};

TEST_P(LiveCloneScheduleTest, FollowsTheScript) {
  const Script& script = GetParam();
  LiveCloneSchedule schedule(milliseconds(script.settleMs), milliseconds(script.longestWaitMs));
  const auto start = LiveCloneSchedule::Clock::time_point{};
  for (const Step& step : script.steps) {
    const auto now = start + milliseconds(step.atMs);
    SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms");
    switch (step.action) {
      case Step::Queue:
        schedule.Queued(now);
        break;
      case Step::Take:
        schedule.Taken();
        break;
      case Step::Ready:
        schedule.FirstReadyAt(step.dueAtMs < 0 ? std::nullopt : std::optional(start + milliseconds(step.dueAtMs)));
        break;
      case Step::Look:
        if (step.dueAtMs < 0) {
          EXPECT_FALSE(schedule.DueAt().has_value());
          EXPECT_FALSE(schedule.Waiting());
          EXPECT_FALSE(schedule.Due(now));
        } else {
          const auto dueAt = start + milliseconds(step.dueAtMs);
          EXPECT_EQ(schedule.DueAt(), dueAt);
          EXPECT_TRUE(schedule.Waiting());
          EXPECT_EQ(schedule.Due(now), now >= dueAt);
        }
        break;
    }
  }
}

// Files queued every so often, from one time to another, with the looks of the script
// among them in time order (at the same time, the file comes first).
std::vector<Step> Stream(int fromMs, int everyMs, int untilMs, std::vector<Step> looks) {
  std::vector<Step> steps;
  for (int at = fromMs; at <= untilMs; at += everyMs) steps.push_back({at, Step::Queue});
  steps.insert(steps.end(), looks.begin(), looks.end());
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.atMs < b.atMs; });
  return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, LiveCloneScheduleTest,
    ::testing::Values(
        Script{"NothingQueuedIsNeverDue", 300, 2000, {{0, Step::Look, -1}, {60000, Step::Look, -1}}},
        Script{"OneFileIsDueOnceTheEventsSettled", 300, 2000,
               {{1000, Step::Queue}, {1000, Step::Look, 1300}, {1299, Step::Look, 1300}, {1300, Step::Look, 1300}}},
        // Every file comes before the last one settled: without the longest wait the run
        // would not start while the stream lasts.
        Script{"AStreamFasterThanTheSettleIsDueAtTheLongestWait", 300, 2000,
               Stream(0, 200, 2400,
                      {{0, Step::Look, 300},
                       {1600, Step::Look, 1900},
                       {1999, Step::Look, 2000},
                       {2000, Step::Look, 2000},
                       {2400, Step::Look, 2000}})},
        Script{"AStreamEveryHalfSecondWithALongerSettleIsDueAtTheLongestWait", 1000, 3000,
               Stream(0, 500, 5000,
                      {{0, Step::Look, 1000}, {2500, Step::Look, 3000}, {2999, Step::Look, 3000}, {3000, Step::Look, 3000},
                       {5000, Step::Look, 3000}})},
        // A run took the waiting files: the next file waits its own time, not the old one's.
        Script{"TakenStartsAfresh", 300, 2000,
               {{0, Step::Queue},
                {100, Step::Take},
                {100, Step::Look, -1},
                {5000, Step::Look, -1},
                {6000, Step::Queue},
                {6000, Step::Look, 6300},
                {6299, Step::Look, 6300}}},
        Script{"TakenDuringAStreamStartsTheLongestWaitAnew", 300, 2000,
               Stream(0, 200, 1800,
                      Stream(2000, 200, 4400,
                             {{1900, Step::Take},
                              {1900, Step::Look, -1},
                              {2000, Step::Look, 2300},
                              {3800, Step::Look, 4000},
                              {4000, Step::Look, 4000}}))},
        // Every queued file is still being written: the run waits for the first to settle,
        // and is due then, whatever the events' own settling said.
        Script{"FilesStillBeingWrittenHoldTheRunUntilTheFirstSettles", 300, 2000,
               {{0, Step::Queue},
                {300, Step::Ready, 2000},
                {300, Step::Look, 2000},
                {1999, Step::Look, 2000},
                {2000, Step::Ready, 2000},
                {2000, Step::Look, 2000}}},
        Script{"AFileReadyNowOrNoneFreeHoldsNothing", 300, 2000,
               {{0, Step::Queue}, {300, Step::Ready, 300}, {300, Step::Look, 300}, {300, Step::Ready, -1},
                {300, Step::Look, 300}}},
        // A file queued meanwhile may be ready at once: the schedule's own rule holds for it,
        // and the run then looks again.
        Script{"AFileQueuedWhileTheRunIsHeldIsDueByTheEventsRule", 300, 2000,
               {{0, Step::Queue}, {300, Step::Ready, 5000}, {500, Step::Queue}, {500, Step::Look, 800}}},
        // The files that held the run wait for their writers: the longest wait of a stream
        // that comes meanwhile counts from its own first file.
        Script{"AStreamWhileTheRunIsHeldWaitsItsOwnLongestWait", 300, 2000,
               Stream(3000, 200, 5400,
                      {{0, Step::Queue}, {300, Step::Ready, 6000}, {3000, Step::Look, 3300}, {4800, Step::Look, 5000},
                       {5400, Step::Look, 5000}})},
        Script{"TakenEndsTheHold", 300, 2000,
               {{0, Step::Queue}, {300, Step::Ready, 5000}, {400, Step::Take}, {400, Step::Look, -1},
                {1000, Step::Queue}, {1000, Step::Look, 1300}}}),
    [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });

}  // namespace
}  // namespace replivo
