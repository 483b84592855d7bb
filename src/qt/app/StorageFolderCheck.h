#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "app/Notices.h"
#include "app/UserSettings.h"
#include "engine/ChangeMarks.h"
#include "engine/RunOrigin.h"
#include "engine/StorageWatch.h"

namespace replivo {

// The storage folder as the program finds it: whether it is there and fit to be copied
// into; the warning when it is not, raised once until it is back or another one is chosen
// (the rules are StorageWatch's); the look every few seconds while it is missing; and, once
// for each folder, the warning that others can write the folders the program writes.
class StorageFolderCheck : public QObject {
  Q_OBJECT

 public:
  StorageFolderCheck(const UserSettings& settings, Notices& notices, std::string dataFolder,
                    std::chrono::milliseconds lookInterval);

  // Once the index is open: a folder where the storage folder's drive was mounted is told
  // apart from the storage folder itself.
  void SetIndex(ChangeMarks* index) { index_ = index; }

  bool Exists() const;
  // Why the storage folder, although there, must not be copied into; "" when it may.
  std::string Refusal() const;
  // There, and fit to be copied into.
  bool Usable() const { return Exists() && Refusal().empty(); }
  bool WarningRaised() const { return watch_.WarningRaised(); }
  bool ShownMissing() const { return watch_.ShownMissing(); }
  // The folder is looked for, to go on once it is back.
  bool Looking() const { return timer_.isActive(); }

  // A run of that origin found the folder unusable: it waits for it, and the warning is
  // raised unless it was already.
  void RunMetUnusable(RunOrigin origin);
  // At the window's show: warns and looks for the folder when it is not usable, and warns
  // of folders others can write. Returns whether it is usable.
  bool CheckAtShow();
  void WarnOfFoldersOthersCanWrite(bool storageUsable);
  // The folder is usable: a warning raised is cleared. True when one had been raised (the
  // return was logged, and the versions that waited may be thinned).
  bool Found();
  // Another folder was chosen: whether it is there is told when it is next needed.
  void Changed() { watch_.Changed(); }
  // The look: true when the folder is usable again; the look ends, and the warning is to
  // be cleared (Found). TakeWaitingRun then gives the run that waited, if any.
  bool LookAgain();
  std::optional<RunOrigin> TakeWaitingRun() { return watch_.TakeWaitingRun(); }
  void StopLooking() { timer_.stop(); }

 signals:
  // The timer's moment for LookAgain.
  void LookDue();
  // The chosen folder is missing (its path given), or is there again.
  void Missing(const QString& folder);
  void Back();
  // The look began.
  void LookingChanged();

 private:
  void Warn();
  void StartLooking();

  const UserSettings& settings_;
  Notices& notices_;
  std::string dataFolder_;
  ChangeMarks* index_ = nullptr;
  StorageWatch watch_;
  QTimer timer_;
  std::set<std::string> lookedAtForWriters_;  // by the warning each would get
};

}  // namespace replivo
