#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "app/CommandLine.h"

namespace replivo {

// Runs --versions or --restore on the storage folder named in the data folder's settings
// file, which is only read. Returns the program's exit code: 0 when done, 1 on a failure.
int RunStorageCommand(const CommandLine& line, const std::string& dataFolder, std::FILE* output, std::FILE* errors);

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" in local time, as nanoseconds since 1970 at
// the end of that minute or second, so that a state shown with that time is included.
// Nothing when the text is not such a time.
std::optional<std::int64_t> ParseLocalTime(const std::string& text);

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string LocalTimeText(std::int64_t nanoseconds);

}  // namespace replivo
