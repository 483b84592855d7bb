#include "engine/QueueSaveSchedule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace replivo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One step of a scripted run: at a time, a look at the queue's change count (is the save
// due?) or a save of that count.
struct Step {
  int atMs;
  enum { Look, Save } action;
  std::uint64_t version;
  bool due = false;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
};

class QueueSaveScheduleTest : public ::testing::TestWithParam<Script> {};

TEST_P(QueueSaveScheduleTest, FollowsTheScript) {
  QueueSaveSchedule schedule(seconds(5), seconds(10));
  const auto start = QueueSaveSchedule::Clock::time_point{};
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms, version " + std::to_string(step.version));
    if (step.action == Step::Save) {
      schedule.Saved(step.version);
    } else {
      EXPECT_EQ(schedule.Due(step.version, start + milliseconds(step.atMs)), step.due);
    }
  }
}

// A queue changed at every look, once a second, from one time to another.
std::vector<Step> ChangingEverySecond(int fromMs, int untilMs, std::uint64_t firstVersion) {
  std::vector<Step> steps;
  for (int at = fromMs; at <= untilMs; at += 1000) steps.push_back({at, Step::Look, firstVersion++});
  return steps;
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, QueueSaveScheduleTest,
    ::testing::Values(
        Script{"SavedOnceTheQueueWasQuietForTheSettleTime",
               {{0, Step::Look, 1}, {4999, Step::Look, 1}, {5000, Step::Look, 1, true}}},
        Script{"TheQuietTimeCountsFromTheLastChange",
               {{0, Step::Look, 1}, {3000, Step::Look, 2}, {7999, Step::Look, 2}, {8000, Step::Look, 2, true}}},
        // A queue that never rests (a large folder being filled) is still saved now and then.
        Script{"AQueueThatKeepsChangingIsSavedAtTheLongestUnsavedTime",
               Then(ChangingEverySecond(0, 9000, 1), {{10000, Step::Look, 11, true}})},
        Script{"AnUnchangedQueueIsNeverDue",
               {{0, Step::Look, 0}, {60000, Step::Look, 0}, {60000, Step::Save, 7}, {120000, Step::Look, 7}}},
        // After a save both times count from the next change, not from the first one ever seen.
        Script{"ASaveStartsBothTimesAnew",
               {{0, Step::Look, 1},
                {5000, Step::Look, 1, true},
                {5000, Step::Save, 1},
                {20000, Step::Look, 1},
                {21000, Step::Look, 2},
                {25999, Step::Look, 2},
                {26000, Step::Look, 2, true}}},
        Script{"ASaveDuringAStreamStartsTheLongestUnsavedTimeAnew",
               Then(Then(ChangingEverySecond(0, 9000, 1), {{9500, Step::Save, 10}}),
                    Then(ChangingEverySecond(10000, 19000, 11), {{20000, Step::Look, 21, true}}))}),
    [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });

}  // namespace
}  // namespace replivo
