/*
 * Decides from times alone which versions of one file go, without touching a file. Each version
 * past its first hour and within the maximum age is put in a slot, where a newer one displaces the
 * one held so far, so the input may come in any order.
 */
#include "engine/VersionThinning.h"

#include <algorithm>
#include <map>
#include <utility>

namespace replivo {
namespace {

constexpr std::int64_t kHourNs = 3'600'000'000'000;
constexpr std::int64_t kDayNs = 24 * kHourNs;
constexpr std::int64_t kWeekNs = 7 * kDayNs;
constexpr std::int64_t kDailyFromAgeNs = kDayNs;
constexpr std::int64_t kWeeklyFromAgeNs = 30 * kDayNs;

// Whole slots of a grain since 1970, for times before it too.
std::int64_t SlotOf(std::int64_t timeNs, std::int64_t grainNs) {
  // Division rounds toward zero, so one nanosecond before 1970 gives slot 0 with a negative
  // remainder, corrected to -1.
  std::int64_t slot = timeNs / grainNs;
  if (timeNs % grainNs < 0) --slot;
  return slot;
}

bool Newer(const VersionTime& a, const VersionTime& b) {
  return a.madeNs != b.madeNs ? a.madeNs > b.madeNs : a.duplicate > b.duplicate;
}

}  // namespace

std::vector<bool> VersionsPastSchedule(const std::vector<VersionTime>& versions, std::int64_t nowNs, int maxAgeDays) {
  const std::int64_t maxAgeNs = std::max(maxAgeDays, 1) * kDayNs;
  std::vector<bool> removed(versions.size(), false);
  // The grain and the slot of each slotted version, to the newest version found in it.
  std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> newestInSlot;
  for (std::size_t i = 0; i < versions.size(); ++i) {
    const std::int64_t ageNs = nowNs - versions[i].madeNs;
    if (ageNs < kHourNs) continue;
    if (ageNs > maxAgeNs) {
      removed[i] = true;
      continue;
    }
    const std::int64_t grainNs = ageNs < kDailyFromAgeNs ? kHourNs : ageNs < kWeeklyFromAgeNs ? kDayNs : kWeekNs;
    // The grain is part of the key, as slot 5 counted in hours and slot 5 counted in days are
    // different times.
    const auto [slot, fresh] = newestInSlot.try_emplace({grainNs, SlotOf(versions[i].madeNs, grainNs)}, i);
    if (fresh) continue;
    if (Newer(versions[i], versions[slot->second])) {
      removed[slot->second] = true;
      slot->second = i;
    } else {
      removed[i] = true;
    }
  }
  return removed;
}

}  // namespace replivo
