#include "app/FolderWatcher.h"

#include <QMetaObject>

#include "app/ThreadHandOver.h"

namespace replivo {

FolderWatcher::FolderWatcher(QObject* owner, Starter start) : QObject(owner), start_(std::move(start)) {
  if (!start_) start_ = &platform::StartChangeWatcher;
}

FolderWatcher::~FolderWatcher() {
  SetActive(false);
  for (AbandonedActivation& activation : abandoned_) activation.thread.join();
}

void FolderWatcher::AbandonActivation() {
  ++activationNumber_;
  if (activation_.joinable()) abandoned_.push_back({std::move(activation_), std::move(activationEnded_)});
  JoinEndedActivations();
}

void FolderWatcher::JoinEndedActivations() {
  std::erase_if(abandoned_, [](AbandonedActivation& activation) {
    if (!activation.ended->load()) return false;
    activation.thread.join();
    return true;
  });
}

void FolderWatcher::SetEvents(TShellNotifyEvents events) {
  if (events == events_) return;
  SetActive(false);
  events_ = events;
}

void FolderWatcher::SetFolders(std::vector<std::string> folders) {
  SetActive(false);
  folders_ = std::move(folders);
}

void FolderWatcher::SetSkippedFolders(std::vector<std::string> folders) {
  if (folders == skipped_) return;
  SetActive(false);
  skipped_ = std::move(folders);
}

void FolderWatcher::SetActive(bool active) {
  if (active) {
    if (!Active()) Activate();
    return;
  }
  // Also an activation still going in the background.
  AbandonActivation();
  // Reports not yet delivered go with the watcher: nothing is reported once inactive.
  watcher_.reset();
}

void FolderWatcher::ActivateInBackground() {
  if (Active() || Activating()) return;
  AbandonActivation();
  const unsigned number = activationNumber_;
  activationEnded_ = std::make_shared<std::atomic<bool>>(false);
  activation_ = std::thread([this, number, start = start_, folders = folders_, events = events_, skipped = skipped_,
                             wake = Waker(), ended = activationEnded_]() mutable {
    std::shared_ptr<platform::ChangeWatcher> started;
    QString error;
    try {
      started = start(folders, events, std::move(wake), skipped);
    } catch (const std::exception& failure) {
      error = QString::fromStdString(failure.what());
    }
    if (number != activationNumber_) {
      // Given up meanwhile: its watches are let go here, off the owner's thread.
      started.reset();
      ended->store(true);
      return;
    }
    // Delivered on the owner's thread; dropped with this object, whose end waits for us.
    QMetaObject::invokeMethod(this, [this, number, started, error] {
      JoinEndedActivations();
      if (number != activationNumber_) return;
      activation_.join();
      if (started) {
        watcher_ = started;
        DeliverWaitingReports();
      }
      emit ActivationEnded(Active(), error);
    }, Qt::QueuedConnection);
    ended->store(true);
  });
}

platform::WakeOwner FolderWatcher::Waker() {
  // The wake-up comes from the watcher's thread; the queued call brings the delivery to
  // this object's thread. A call still queued from an earlier activation finds either
  // nothing or the current watcher's reports, which are just as much due.
  return [this] { InvokeOnThreadOf(this, [this] { DeliverWaitingReports(); }, Qt::QueuedConnection); };
}

void FolderWatcher::Activate() {
  AbandonActivation();
  watcher_ = start_(folders_, events_, Waker(), skipped_);
}

void FolderWatcher::ScheduleDelivery() {
  if (deliveryScheduled_) return;
  deliveryScheduled_ = true;
  QMetaObject::invokeMethod(this, [this] {
    deliveryScheduled_ = false;
    DeliverWaitingReports();
  }, Qt::QueuedConnection);
}

void FolderWatcher::DeliverWaitingReports() {
  if (watcher_ == nullptr) return;
  std::vector<platform::WatchReport> batch;
  while (batch.size() < kBatchLimit) {
    std::optional<platform::WatchReport> report = watcher_->TakeReport();
    if (!report) break;
    batch.push_back(std::move(*report));
  }
  // The watcher wakes its owner only when reports begin to wait after none did: reports
  // left behind by the limit are fetched at the next turn of the event loop.
  if (batch.size() == kBatchLimit) ScheduleDelivery();
  if (!batch.empty() && onReports_) onReports_(batch);
}

}  // namespace replivo
