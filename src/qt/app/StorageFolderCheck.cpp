#include "app/StorageFolderCheck.h"

#include <utility>

#include "engine/StatusTexts.h"
#include "engine/StorageFolderFitness.h"
#include "platform/FileSystem.h"
#include "platform/Permissions.h"

namespace replivo {

StorageFolderCheck::StorageFolderCheck(const UserSettings& settings, Notices& notices, std::string dataFolder,
                                     std::chrono::milliseconds lookInterval)
    : settings_(settings), notices_(notices), dataFolder_(std::move(dataFolder)) {
  timer_.setInterval(lookInterval);
  connect(&timer_, &QTimer::timeout, this, &StorageFolderCheck::LookDue);
}

bool StorageFolderCheck::Exists() const {
  const std::string& folder = settings_.Options().storageFolder;
  if (index_ != nullptr) return index_->FindStorageFolder(folder).present;
  return platform::IsAbsolutePath(folder) && platform::FolderExists(folder);
}

std::string StorageFolderCheck::Refusal() const {
  return WhyCopiesWouldReplaceSources(settings_.Options().storageFolder, settings_.Folders());
}

void StorageFolderCheck::RunMetUnusable(RunOrigin origin) {
  // Said once until the storage folder is back or changed, unless the user asks.
  if (watch_.RunMetUnusable(origin)) Warn();
  StartLooking();
}

bool StorageFolderCheck::CheckAtShow() {
  const bool usable = Usable();
  if (!usable) {
    Warn();
    StartLooking();
  }
  WarnOfFoldersOthersCanWrite(usable);
  return usable;
}

void StorageFolderCheck::Warn() {
  // There, but every copy would land on its own source.
  if (const std::string refusal = Refusal(); !refusal.empty()) {
    watch_.Raised(false);
    notices_.Warn(refusal, refusal, NoticeKind::Warning);
    return;
  }
  // A folder that was chosen and is gone (its drive unplugged, say) is named; choosing
  // one is asked for only where none was chosen.
  const std::string& folder = settings_.Options().storageFolder;
  if (!platform::IsAbsolutePath(folder)) {
    watch_.Raised(false);
    notices_.Warn(texts::kSelectStorage, texts::kSelectStorage, NoticeKind::Warning);
    return;
  }
  watch_.Raised(true);
  const std::string missing = texts::kStorageFolderNotFound + folder;
  notices_.Warn(missing, missing, NoticeKind::Warning);
  emit Missing(QString::fromStdString(folder));
}

void StorageFolderCheck::WarnOfFoldersOthersCanWrite(bool storageUsable) {
  // Looked at once: the look may ask the system's user directory about a group.
  auto warn = [this](const char* text, const std::string& folder) {
    const std::string warning = text + folder;
    if (lookedAtForWriters_.insert(warning).second && platform::OthersCanWrite(folder)) {
      notices_.Warn(warning, {}, NoticeKind::Warning);
    }
  };
  warn(texts::kDataFolderOthersCanWrite, dataFolder_);
  if (storageUsable) warn(texts::kStorageFolderOthersCanWrite, settings_.Options().storageFolder);
}

void StorageFolderCheck::StartLooking() {
  if (timer_.isActive()) return;
  timer_.start();
  emit LookingChanged();
}

bool StorageFolderCheck::Found() {
  const StorageWatch::Return back = watch_.Back();
  const std::string& folder = settings_.Options().storageFolder;
  const bool logged = back.warned && platform::IsAbsolutePath(folder);
  if (logged) notices_.Log(texts::kStorageFolderBack + folder);
  if (back.shownMissing) emit Back();
  return logged;
}

bool StorageFolderCheck::LookAgain() {
  if (!Usable()) return false;
  // What follows (a run that waited, or nothing) publishes the state: no idle moment
  // between waiting and copying.
  timer_.stop();
  return true;
}

}  // namespace replivo
