#include "app/ShellNotify.h"

#include <QMetaObject>

#include "app/ThreadHandOver.h"

namespace replivo {

TShellNotify::TShellNotify(QObject* owner) : QObject(owner) {}

TShellNotify::~TShellNotify() { SetActive(false); }

void TShellNotify::SetNotifyEvents(TShellNotifyEvents events) {
  if (events == events_) return;
  SetActive(false);
  events_ = events;
}

void TShellNotify::SetPathList(const std::vector<std::string>& paths) {
  SetActive(false);
  paths_ = paths;
}

void TShellNotify::SetSkippedFolder(const std::string& folder) {
  if (folder == skipped_) return;
  SetActive(false);
  skipped_ = folder;
}

void TShellNotify::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    Activate();
  } else {
    // Reports not yet delivered go with the watcher: nothing is reported once inactive.
    watcher_.reset();
  }
}

void TShellNotify::Activate() {
  // The wake-up comes from the watcher's thread; the queued call brings the delivery to
  // this object's thread. A call still queued from an earlier activation finds either
  // nothing or the current watcher's reports, which are just as much due.
  auto wake = [this] {
    InvokeOnThreadOf(this, [this] { DeliverWaitingReports(); }, Qt::QueuedConnection);
  };
  watcher_ = platform::StartChangeWatcher(paths_, events_, std::move(wake), skipped_);
}

void TShellNotify::DeliverWaitingReports() {
  // One report at a time, rechecking the watcher each time: a handler may deactivate it,
  // or pump events and so deliver the next reports itself, in order.
  while (watcher_ != nullptr) {
    std::optional<platform::WatchReport> report = watcher_->TakeReport();
    if (!report) return;
    Deliver(*report);
  }
}

void TShellNotify::Deliver(const platform::WatchReport& report) {
  switch (report.type) {
    case platform::WatchReport::Type::Change:
      if (onNotify_) onNotify_(this, report.kind, report.path1, report.path2);
      break;
    case platform::WatchReport::Type::Overflow:
      if (onOverflow_) onOverflow_(this);
      break;
    case platform::WatchReport::Type::Warning:
      if (onWarning_) onWarning_(this, report.path1);
      break;
  }
}

}  // namespace replivo
