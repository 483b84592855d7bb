#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/ShellNotifyEvents.h"
#include "platform/ChangeWatcher.h"

namespace replivo {

// Reports changes below a list of folders to its owner, one OnNotify call per change, on
// the thread that owns this object, in the order the changes happened.
//
// The configuration only takes effect at activation: changing the event set or assigning
// the path list deactivates, and the owner activates again when it is done.
class TShellNotify : public QObject {
  Q_OBJECT

 public:
  // Path2 is set only for renames (the new path); both paths are full paths.
  using TSHNotifyEvent = std::function<void(TShellNotify* Sender, TShellNotifyEvent Event,
                                            const std::string& Path1, const std::string& Path2)>;
  // Changes were lost; whatever lies below the listed folders may have changed.
  using TOverflowEvent = std::function<void(TShellNotify* Sender)>;
  // A problem that does not stop the watching, worded for the user.
  using TWarningEvent = std::function<void(TShellNotify* Sender, const std::string& Text)>;

  explicit TShellNotify(QObject* owner = nullptr);
  ~TShellNotify() override;

  TShellNotifyEvents NotifyEvents() const { return events_; }
  // A different set deactivates first; the same set changes nothing.
  void SetNotifyEvents(TShellNotifyEvents events);

  // The list itself: lines added or removed here count from the next activation.
  std::vector<std::string>& PathList() { return paths_; }
  // Deactivates, then takes a copy of the lines.
  void SetPathList(const std::vector<std::string>& paths);

  // A folder never watched, with everything below it, even inside a listed folder; empty
  // for none. A different folder deactivates first.
  const std::string& SkippedFolder() const { return skipped_; }
  void SetSkippedFolder(const std::string& folder);

  bool Active() const { return watcher_ != nullptr; }
  // true while active does nothing. Throws platform::FileError when the activation fails,
  // leaving the watcher inactive.
  void SetActive(bool active);

  const TSHNotifyEvent& OnNotify() const { return onNotify_; }
  void SetOnNotify(TSHNotifyEvent handler) { onNotify_ = std::move(handler); }
  void SetOnOverflow(TOverflowEvent handler) { onOverflow_ = std::move(handler); }
  void SetOnWarning(TWarningEvent handler) { onWarning_ = std::move(handler); }

 private:
  void Activate();
  void Deliver(const platform::WatchReport& report);
  void DeliverWaitingReports();

  TShellNotifyEvents events_ = kDefaultNotifyEvents;
  std::vector<std::string> paths_;
  std::string skipped_;
  TSHNotifyEvent onNotify_;
  TOverflowEvent onOverflow_;
  TWarningEvent onWarning_;
  std::unique_ptr<platform::ChangeWatcher> watcher_;
};

}  // namespace replivo
