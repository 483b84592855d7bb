#pragma once

#include <cstdint>
#include <vector>

namespace replivo {

// When one version of a file was made, as its name tells.
struct VersionTime {
  std::int64_t madeNs = 0;  // nanoseconds since 1970, UTC
  int duplicate = 1;        // a later version of the same millisecond has a higher number
};

// The schedule that keeps a file's versions from piling up: every version of the last hour,
// then one per hour for a day, one per day for 30 days and one per week up to the maximum
// age; older ones go. Of the versions in one slot the newest stays, so what a day ended
// with is what the day's slot keeps.
//
// Slots are whole UTC hours, days and weeks counted from 1970 (weeks start on Thursdays),
// not counted back from now: a version's slot never moves, so two versions kept apart in
// one pass are never found sharing a slot by the next pass an hour later, and thinning the
// same versions again removes nothing more. Which grain a version's slot has is set by its
// age: under a day old hourly, under 30 days daily, then weekly.
//
// A version made after now (a clock set wrong) counts as of the last hour. A maximum age
// below one day counts as one day: the last day's versions stay whatever the setting.
//
// Returns, for each version in the order given, whether it is to be removed.
std::vector<bool> VersionsPastSchedule(const std::vector<VersionTime>& versions, std::int64_t nowNs, int maxAgeDays);

}  // namespace replivo
