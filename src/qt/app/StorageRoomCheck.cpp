#include "app/StorageRoomCheck.h"

#include <algorithm>

#include "engine/StatusTexts.h"
#include "platform/DriveSpace.h"

namespace replivo {

StorageRoomCheck::StorageRoomCheck(const UserSettings& settings, Notices& notices,
                                   std::chrono::milliseconds lookInterval)
    : settings_(settings), notices_(notices) {
  timer_.setInterval(lookInterval);
  connect(&timer_, &QTimer::timeout, this, &StorageRoomCheck::LookDue);
}

std::uint64_t StorageRoomCheck::FreeNow() const {
  const std::optional<platform::DriveSpace> space = platform::SpaceOfDrive(settings_.Options().storageFolder);
  return space ? space->freeBytes : 0;
}

void StorageRoomCheck::RunMetFull(RunOrigin origin, const DriveFullMet& met, const EngineSnapshot& figures) {
  freeBytes_ = FreeNow();
  if (wait_.RunMetFull(origin, met)) {
    const std::string text = StorageFullText(Summary(figures));
    notices_.Warn(text, text, NoticeKind::Warning);
  }
  timer_.start();
}

void StorageRoomCheck::RunWaits(RunOrigin origin) {
  if (!wait_.Waiting()) return;
  // The drive's need stays as the copy that met it told it.
  wait_.RunMetFull(origin, wait_.Met());
}

bool StorageRoomCheck::LookAgain() {
  if (!wait_.Waiting()) {
    timer_.stop();
    return false;
  }
  freeBytes_ = FreeNow();
  return wait_.RoomFor(freeBytes_);
}

std::optional<RunOrigin> StorageRoomCheck::End(bool roomBack) {
  timer_.stop();
  if (!wait_.Waiting() || !roomBack) return wait_.End();
  notices_.Log(texts::kStorageDriveHasRoom + settings_.Options().storageFolder);
  return wait_.End();
}

StorageFullSummary StorageRoomCheck::Summary(const EngineSnapshot& figures) const {
  if (!wait_.Waiting()) return {};
  return {.full = true,
          .waiting = figures.queueCount,
          // The queued bytes are only an account (a queue read from its file has none):
          // never less than what the copy that met the full drive needed.
          .neededBytes = std::max(figures.queueSize, static_cast<std::int64_t>(wait_.Met().neededBytes)),
          .freeBytes = freeBytes_,
          .sparedRecent = wait_.Met().sparedRecent};
}

}  // namespace replivo
