/*
 * Plays scripts of timed steps against a coalescer of file modifications, with made-up times in
 * place of a running clock, so no test has to wait. Each script gets a fresh coalescer with an
 * interval of 1000 ms: Modified answers whether to report now or hold, Closed and Forget drop what
 * is held for a file, and TakeDue hands out held files whose interval is over. State carries from
 * step to step, so a script's order and rising times matter. A separate test covers NextCheck, the
 * moment the earliest tracked interval ends.
 */
#include "platform/common/ModifyCoalescer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace replivo::platform {
namespace {

using std::chrono::milliseconds;

// One step of a scripted run: at a time, an action on a file, and what it must give.
struct Step {
  // Counted from the start of the script, not from the step before.
  int atMs;
  enum { Modify, Close, Forget, TakeDue } action;
  // Empty for TakeDue, which asks about all files at once. Close and Forget return nothing, so
  // their expected text stays empty and is not compared.
  std::string path;
  // Modify: "report" or "hold"; TakeDue: the paths due, joined by spaces.
  std::string expected;
};

struct Script {
  const char* name;
  std::vector<Step> steps;
};

// Keeps the order of the list, so comparing with "a b" checks the order as well as the paths; an
// empty list gives "".
std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += (text.empty() ? "" : " ") + path;
  return text;
}

class ModifyCoalescerTest : public ::testing::TestWithParam<Script> {};

TEST_P(ModifyCoalescerTest, FollowsTheScript) {
  ModifyCoalescer coalescer(milliseconds(1000));
  const auto start = ModifyCoalescer::Clock::time_point{};
  for (const Step& step : GetParam().steps) {
    const auto now = start + milliseconds(step.atMs);
    // All steps share the same few checks, so a failure needs the time and path to show which step
    // it came from.
    SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms, " + step.path);
    switch (step.action) {
      case Step::Modify:
        EXPECT_EQ(coalescer.Modified(step.path, now) ? "report" : "hold", step.expected);
        break;
      case Step::Close:
        coalescer.Closed(step.path);
        break;
      case Step::Forget:
        coalescer.Forget(step.path);
        break;
      case Step::TakeDue:
        EXPECT_EQ(Joined(coalescer.TakeDue(now)), step.expected);
        break;
    }
  }
}

// An interval's end belongs to the next one: after a report at 0, 999 holds and 1000 reports. In
// the last script a and b are due at 1000 and 1100, so 1200 gives "a b", although b was held
// first; c had nothing held and is not handed out at 1400.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ModifyCoalescerTest,
    ::testing::Values(
        Script{"FirstReportedThenOneASecond",
               {{0, Step::Modify, "f", "report"},
                {10, Step::Modify, "f", "hold"},
                {999, Step::Modify, "f", "hold"},
                {1000, Step::Modify, "f", "report"},
                {1500, Step::TakeDue, "", ""}}},
        Script{"HeldModificationComesWhenItsSecondIsOver",
               {{0, Step::Modify, "f", "report"},
                {300, Step::Modify, "f", "hold"},
                {999, Step::TakeDue, "", ""},
                {1000, Step::TakeDue, "", "f"},
                // Reported at 1000: the next second starts there.
                {1500, Step::Modify, "f", "hold"},
                {2000, Step::TakeDue, "", "f"},
                {3000, Step::TakeDue, "", ""},
                // Nothing held for a second: the file is forgotten and starts afresh.
                {3100, Step::Modify, "f", "report"}}},
        Script{"CloseLeavesNothingHeld",
               {{0, Step::Modify, "f", "report"},
                {200, Step::Modify, "f", "hold"},
                {300, Step::Close, "f", ""},
                {1300, Step::TakeDue, "", ""},
                {1301, Step::Modify, "f", "report"}}},
        Script{"ClosedFileStartsAfresh",
               {{0, Step::Modify, "f", "report"},
                {100, Step::Close, "f", ""},
                {200, Step::Modify, "f", "report"}}},
        Script{"ForgottenFileIsNotReportedLater",
               {{0, Step::Modify, "f", "report"},
                {100, Step::Modify, "f", "hold"},
                {200, Step::Forget, "f", ""},
                {2000, Step::TakeDue, "", ""}}},
        Script{"FilesAreIndependentAndDueInOrder",
               {{0, Step::Modify, "a", "report"},
                {100, Step::Modify, "b", "report"},
                {200, Step::Modify, "b", "hold"},
                {300, Step::Modify, "a", "hold"},
                {400, Step::Modify, "c", "report"},
                {1200, Step::TakeDue, "", "a b"},
                {1400, Step::TakeDue, "", ""}}}),
    [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });

TEST(ModifyCoalescerNextCheckTest, TellsWhenTheFirstTrackedSecondEnds) {
  ModifyCoalescer coalescer(milliseconds(1000));
  const auto start = ModifyCoalescer::Clock::time_point{};
  EXPECT_FALSE(coalescer.NextCheck().has_value());
  coalescer.Modified("a", start + milliseconds(100));
  coalescer.Modified("b", start + milliseconds(400));
  // Both modifications were reported at once and nothing is held, yet both files are tracked: a
  // until 1100 and b until 1400, so the earlier end is given.
  EXPECT_EQ(coalescer.NextCheck(), start + milliseconds(1100));
  // With nothing held for a, its ended interval drops it and leaves b's 1400; after the second
  // TakeDue no file is tracked and NextCheck is empty.
  coalescer.TakeDue(start + milliseconds(1100));
  EXPECT_EQ(coalescer.NextCheck(), start + milliseconds(1400));
  coalescer.TakeDue(start + milliseconds(1400));
  EXPECT_FALSE(coalescer.NextCheck().has_value());
}

}  // namespace
}  // namespace replivo::platform
