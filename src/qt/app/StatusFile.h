#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/SafetyLine.h"

namespace replivo {

// The small file in the data folder that the running copy keeps current, so that
// `replivo --status` answers beside it without asking it anything, and, once it has
// ended, still knows when all was last safe.
inline constexpr const char* kStatusFileName = "status.json";

struct RunningStatus {
  std::int64_t processId = 0;
  SafetyFacts facts;
  std::int64_t queueBytes = 0;
  std::string storageFolder;
};

// The file's text: JSON, one object, times in seconds since 1970.
std::string StatusFileText(const RunningStatus& status);
// Nothing when the file is not there or not whole.
std::optional<RunningStatus> ReadStatusFile(const std::string& path);

}  // namespace replivo
