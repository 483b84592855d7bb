#include "platform/common/CopyBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace replivo::platform {
namespace {

using std::chrono::milliseconds;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// One step of a scripted batch: at a time, copies written (or the batch placed), and how
// the batch stands then: "empty", or "waiting", "due" or "full", then "each" or "whole"
// for how its data is to be flushed.
struct Step {
  int atMs;
  enum { Write, Place } action;
  int copies = 0;              // Write: how many copies, one after another
  std::int64_t bytes = 0;      // Write: the size of each
  bool eachHoldsHandle = false;  // Write: each copy keeps a descriptor open until placed
  std::string expected;
};

struct Script {
  const char* name;
  CopyBatchLimits limits;
  std::vector<Step> steps;
};

std::string Standing(const CopyBatch& batch, CopyBatch::Clock::time_point now) {
  if (batch.Copies() == 0) return batch.Due(now) || batch.Full() ? "empty but due" : "empty";
  const std::string state = batch.Full() ? "full" : batch.Due(now) ? "due" : "waiting";
  return state + (batch.Flush() == BatchFlush::EachFile ? " each" : " whole");
}

class CopyBatchTest : public ::testing::TestWithParam<Script> {};

TEST_P(CopyBatchTest, FollowsTheScript) {
  CopyBatch batch(GetParam().limits);
  const auto start = CopyBatch::Clock::time_point{};
  for (const Step& step : GetParam().steps) {
    const auto now = start + milliseconds(step.atMs);
    SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms");
    if (step.action == Step::Write) {
      for (int i = 0; i < step.copies; ++i) batch.Written(step.bytes, step.eachHoldsHandle, now);
    } else {
      batch.Placed();
    }
    EXPECT_EQ(Standing(batch, now), step.expected);
  }
}

// A drive that flushes its whole file system in one call, whose writer holds a descriptor
// for each folder written into (up to 4 here).
constexpr CopyBatchLimits kWholeFlushing{4, true};
// A drive flushed file by file, whose writer holds each copy open until it is placed.
constexpr CopyBatchLimits kFlushedEach{256, false};

INSTANTIATE_TEST_SUITE_P(
    Scripts, CopyBatchTest,
    ::testing::Values(
        Script{"AnEmptyBatchIsNeverDue", kWholeFlushing, {{0, Step::Place, 0, 0, false, "empty"}, {5000, Step::Place, 0, 0, false, "empty"}}},
        Script{"AFewCopiesAreFlushedEachAndMoreByTheirFileSystem",
               kWholeFlushing,
               {{0, Step::Write, 1, 4096, true, "waiting each"},
                {1, Step::Write, 7, 4096, false, "waiting each"},
                {2, Step::Write, 1, 4096, false, "waiting whole"},
                {3, Step::Place, 0, 0, false, "empty"},
                {4, Step::Write, 1, 4096, true, "waiting each"}}},
        Script{"ADriveWithoutAWholeFlushIsFlushedEachHoweverLarge",
               kFlushedEach,
               {{0, Step::Write, 255, 4096, true, "waiting each"}, {1, Step::Write, 1, 4096, true, "full each"}}},
        Script{"FullWhenItHoldsAsManyDescriptorsAsItMay",
               kWholeFlushing,
               {{0, Step::Write, 3, 10, true, "waiting each"},
                {1, Step::Write, 100, 10, false, "waiting whole"},
                {2, Step::Write, 1, 10, true, "full whole"},
                {3, Step::Place, 0, 0, false, "empty"},
                {4, Step::Write, 3, 10, true, "waiting each"}}},
        Script{"FullWhenItsDataWouldCrowdMemory",
               kWholeFlushing,
               {{0, Step::Write, 1, 255 * kMiB, true, "waiting each"},
                {1, Step::Write, 1, kMiB - 1, false, "waiting each"},
                {2, Step::Write, 1, 1, false, "full each"}}},
        Script{"FullAtItsMostCopiesOnAnyDrive",
               kFlushedEach,
               {{0, Step::Write, static_cast<int>(CopyBatch::kMostCopies) - 1, 0, false, "waiting each"},
                {1, Step::Write, 1, 0, false, "full each"}}},
        Script{"TheFirstCopyWaitsAtMostASecond",
               kWholeFlushing,
               {{0, Step::Write, 1, 4096, true, "waiting each"},
                {600, Step::Write, 1, 4096, false, "waiting each"},
                {999, Step::Write, 1, 4096, false, "waiting each"},
                // Later copies do not put the first one off.
                {1000, Step::Write, 1, 4096, false, "due each"},
                {1001, Step::Place, 0, 0, false, "empty"},
                // The next batch counts from its own first copy.
                {1500, Step::Write, 1, 4096, true, "waiting each"},
                {2499, Step::Write, 0, 0, false, "waiting each"},
                {2500, Step::Write, 0, 0, false, "due each"}}}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace replivo::platform
