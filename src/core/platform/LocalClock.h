#pragma once

#include <cstdint>
#include <string>

namespace replivo::platform {

// Now, in nanoseconds since 1970 (UTC): the time versions are named by.
std::int64_t WallClockNowNs();

// A moment as "YYYY-MM-DD HH:MM" in the user's time zone, for log lines and balloons that
// say how far back something reaches.
std::string LocalMinuteText(std::int64_t ns);

}  // namespace replivo::platform
