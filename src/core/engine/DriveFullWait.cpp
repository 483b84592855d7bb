#include "engine/DriveFullWait.h"

#include <utility>

#include "engine/FormatSize.h"

namespace replivo {

std::string StorageFullText(const StorageFullSummary& summary) {
  if (!summary.full) return {};
  const std::string files = summary.waiting == 1 ? " file waits" : " files wait";
  std::string text = "Storage drive full: " + std::to_string(summary.waiting) + files + ". Needed " +
                     FormatSize(summary.neededBytes) + ", free " +
                     FormatSize(static_cast<std::int64_t>(summary.freeBytes)) + ".";
  if (summary.sparedRecent) text += " Versions of the last 24 hours are kept, not removed to make room.";
  return text;
}

bool DriveFullWait::RunMetFull(RunOrigin origin, DriveFullMet met) {
  const bool raised = met_.has_value();
  met_ = met;
  waitingRun_ = origin;
  return origin == RunOrigin::User || !raised;
}

std::optional<RunOrigin> DriveFullWait::End() {
  met_.reset();
  return std::exchange(waitingRun_, std::nullopt);
}

}  // namespace replivo
