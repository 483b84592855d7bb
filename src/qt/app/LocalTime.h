#pragma once
// Local times as people type and read them: the time given to --at, and the times the
// listings and the restore window show. The time zone is a parameter, so that the days on
// which the clocks jump can be tried in any zone; the program passes the system's zone.
//
// Where the clocks go back, one local time stands for two moments. A time shown there
// carries its offset from UTC ("2026-10-25 02:30:00 +02:00"), and a time typed there may
// carry one to say which of the two is meant; without one it is the first.

#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace replivo {

struct TypedTime {
  std::optional<std::int64_t> atNs;  // nanoseconds since 1970, UTC
  std::string problem;               // why the text is not a time, when atNs is empty
};

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (a "T" may stand for the space), which may
// end in an offset from UTC: "+02:00", "+0200", "+02" or "Z", with or without a space
// before it. The result is the last nanosecond of that minute or second, so that every
// change made during it counts: a state listed at 18:00:40 is included in "18:00".
// Without an offset the time is read in the zone: a time the clocks skip is refused, and
// of a time they show twice the first is meant. With one it is read at that offset.
// Times past what nanoseconds since 1970 can hold (the year 2262) are taken as the last
// time they can hold, which comes after every state kept.
TypedTime ParseLocalTime(std::string_view text, const QTimeZone& zone);

// "YYYY-MM-DD HH:MM:SS" in the zone, followed by the offset from UTC (" +02:00") when the
// clocks show that time twice.
std::string LocalTimeText(std::int64_t ns, const QTimeZone& zone);

// A moment in seconds since 1970 as a line of the status tells it: "13:55" on the day of
// `now`, "2026-05-03 13:55" on another day, so that a wait since yesterday never reads as
// a wait since a few minutes.
std::string TimeOfDayText(std::int64_t atSeconds, std::int64_t nowSeconds, const QTimeZone& zone);

}  // namespace replivo
