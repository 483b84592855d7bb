#include "engine/VersionThinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace replivo {
namespace {

constexpr std::int64_t kMinute = 60'000'000'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// A time as a day counted from 1970-01-01 (a Thursday, so days 7n start the weeks) and a
// time of that day, UTC.
constexpr std::int64_t At(std::int64_t day, int hour, int minute) { return day * kDay + hour * kHour + minute * kMinute; }

// Day 20000 is a Friday; its week runs from day 19999 to day 20005.
constexpr std::int64_t kNow = At(20000, 12, 30);

struct Version {
  std::int64_t madeNs;
  bool stays;
  int duplicate = 1;
};

struct Case {
  const char* name;
  int maxAgeDays;
  std::vector<Version> versions;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class VersionThinningTest : public ::testing::TestWithParam<Case> {};

TEST_P(VersionThinningTest, RemovesWhatTheScheduleDoesNotKeep) {
  std::vector<VersionTime> times;
  for (const Version& version : GetParam().versions) times.push_back({version.madeNs, version.duplicate});
  const std::vector<bool> removed = VersionsPastSchedule(times, kNow, GetParam().maxAgeDays);
  ASSERT_EQ(removed.size(), times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    const Version& version = GetParam().versions[i];
    EXPECT_EQ(removed[i], !version.stays) << "version " << i << ", " << (kNow - version.madeNs) / kMinute
                                          << " minutes old, duplicate " << version.duplicate;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schedule, VersionThinningTest,
    ::testing::Values(
        Case{"NothingToThin", 365, {}},
        Case{"EveryVersionOfTheLastHourStays",
             365,
             {{kNow - kMinute, true}, {kNow - 2 * kMinute, true}, {kNow - 30 * kMinute, true},
              {kNow - 59 * kMinute, true}}},
        // 11:35 and 11:40 are in the last hour: they do not take hour 11's slot from 11:05.
        Case{"OnePerHourForADay",
             365,
             {{At(20000, 10, 10), false},
              {At(20000, 10, 50), true},
              {At(20000, 11, 5), true},
              {At(20000, 11, 35), true},
              {At(20000, 11, 40), true},
              {At(19999, 14, 0), false},
              {At(19999, 14, 59), true}}},
        Case{"OnePerDayFor30Days",
             365,
             {{At(19995, 8, 0), false},
              {At(19995, 20, 0), true},
              {At(19994, 23, 59), true},
              {At(19971, 1, 0), false},
              {At(19971, 2, 0), true}}},
        // Yesterday 13:00 is under a day old and has an hour of its own; 11:00 and 09:00 share
        // yesterday's day slot.
        Case{"TheDaySlotsStartWhereTheHoursEnd",
             365,
             {{At(19999, 13, 0), true}, {At(19999, 11, 0), true}, {At(19999, 9, 0), false}}},
        Case{"OnePerWeekUpToTheMaximumAge",
             365,
             {{At(19950, 10, 0), false},
              {At(19953, 10, 0), false},
              {At(19956, 23, 0), true},
              {At(19957, 1, 0), true},
              {At(19800, 1, 0), false},
              {At(19800, 2, 0), true}}},
        Case{"OlderThanTheMaximumAgeGoes",
             365,
             {{kNow - 366 * kDay, false}, {kNow - 364 * kDay, true}, {kNow - 800 * kDay, false}}},
        Case{"AShorterMaximumAge",
             30,
             {{kNow - 31 * kDay, false}, {kNow - 29 * kDay, true}, {kNow - 2 * kHour, true}}},
        Case{"AMaximumAgeUnderADayKeepsTheLastDay",
             0,
             {{kNow - 5 * kHour, true}, {kNow - 30 * kMinute, true}, {kNow - 2 * kDay, false}}},
        Case{"VersionsFromTheFutureStay",
             365,
             {{kNow + kHour, true}, {kNow + kHour, true, 2}, {kNow + 400 * kDay, true}}},
        Case{"OfOneMillisecondTheLaterDuplicateStays",
             365,
             {{At(20000, 9, 0), false}, {At(20000, 9, 0), true, 2}, {At(19990, 9, 0), false, 2},
              {At(19990, 9, 0), true, 3}}},
        // The newest of a slot stays wherever it stands in the list.
        Case{"TheOrderGivenDoesNotMatter",
             365,
             {{At(19999, 14, 59), true},
              {At(20000, 10, 50), true},
              {At(19999, 14, 0), false},
              {At(20000, 10, 10), false},
              {At(19956, 23, 0), true},
              {At(19950, 10, 0), false}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A second pass at the same moment finds nothing more to remove, and an hour later only
// what the hour moved into a coarser slot.
TEST(VersionThinningPassesTest, ThinningWhatWasKeptRemovesNothingMore) {
  std::vector<VersionTime> versions;
  for (std::int64_t made = kNow - 400 * kDay; made <= kNow; made += 10 * kMinute) versions.push_back({made, 1});
  const std::vector<bool> removed = VersionsPastSchedule(versions, kNow, 365);
  std::vector<VersionTime> kept;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (!removed[i]) kept.push_back(versions[i]);
  }
  // 6 of the last hour, one per hour for the rest of the day, one per day, one per week.
  EXPECT_GT(kept.size(), 6u + 20 + 25 + 45);
  EXPECT_LT(kept.size(), 6u + 25 + 32 + 55);
  const std::vector<bool> again = VersionsPastSchedule(kept, kNow, 365);
  EXPECT_EQ(std::count(again.begin(), again.end(), true), 0);
}

}  // namespace
}  // namespace replivo
