/*
 * Checks how a wait for room on a full storage drive begins, is announced and ends, and the text
 * that reports it. One test takes a single wait object through a whole cycle, so its steps depend
 * on their order. A table of summaries is then formatted and compared with the exact wording.
 */
#include "engine/DriveFullWait.h"

#include <gtest/gtest.h>

#include <ostream>

namespace replivo {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(DriveFullWaitTest, WarnsOnceUntilThereIsRoomUnlessTheUserAsks) {
  DriveFullWait wait;
  EXPECT_FALSE(wait.Waiting());
  // With no wait begun, even 100 MiB free gives false: a true answer means that a wait can end.
  EXPECT_FALSE(wait.RoomFor(100 * kMiB));

  EXPECT_TRUE(wait.RunMetFull(RunOrigin::LiveCloning, {.neededBytes = 2 * kMiB}));
  EXPECT_TRUE(wait.Waiting());
  EXPECT_FALSE(wait.RunMetFull(RunOrigin::ScanEnd, {.neededBytes = 2 * kMiB}));
  // The user started it: the user hears why it stopped, every time.
  EXPECT_TRUE(wait.RunMetFull(RunOrigin::User, {.neededBytes = 2 * kMiB}));

  // Room for the copy that met it, to the byte.
  EXPECT_FALSE(wait.RoomFor(2 * kMiB - 1));
  EXPECT_TRUE(wait.RoomFor(2 * kMiB));
  // User comes back although LiveCloning began the wait; ending clears it, so a second call
  // returns nothing.
  EXPECT_EQ(wait.End(), RunOrigin::User);
  EXPECT_FALSE(wait.Waiting());
  EXPECT_EQ(wait.End(), std::nullopt);

  // Full again after the room came back: said again.
  EXPECT_TRUE(wait.RunMetFull(RunOrigin::LiveCloning, {.neededBytes = kMiB}));
}

struct TextCase {
  const char* name;
  StorageFullSummary summary;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class StorageFullTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(StorageFullTextTest, SaysWhatWaitsAndTheRoom) { EXPECT_EQ(StorageFullText(GetParam().summary), GetParam().text); }

// Units step by 1024: 3 MiB plus 512 KiB reads 3.50 Mb. NotFull expects no text even with 3 files
// waiting.
INSTANTIATE_TEST_SUITE_P(
    Texts, StorageFullTextTest,
    ::testing::Values(
        TextCase{"NotFull", {.full = false, .waiting = 3}, ""},
        TextCase{"ManyFiles",
                 {.full = true, .waiting = 12, .neededBytes = 3 * 1024 * 1024 + 512 * 1024, .freeBytes = 120 * 1024},
                 "Storage drive full: 12 files wait. Needed (3.50 Mb), free (120.00 Kb)."},
        TextCase{"OneFile",
                 {.full = true, .waiting = 1, .neededBytes = 2048, .freeBytes = 0},
                 "Storage drive full: 1 file waits. Needed (2.00 Kb), free (0 bytes)."},
        TextCase{"TheLastDaysVersionsCouldHaveMadeRoom",
                 {.full = true, .waiting = 2, .neededBytes = 4096, .freeBytes = 0, .sparedRecent = true},
                 "Storage drive full: 2 files wait. Needed (4.00 Kb), free (0 bytes). Versions of the last 24 hours "
                 "are kept, not removed to make room."}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

}  // namespace
}  // namespace replivo
