#include "app/FolderWatcher.h"

#include <QMetaObject>

#include <algorithm>

#include "app/ThreadHandOver.h"

namespace replivo {
namespace {

std::vector<std::optional<platform::FolderIdentity>> IdentitiesOf(const std::vector<std::string>& folders) {
  std::vector<std::optional<platform::FolderIdentity>> identities;
  for (const std::string& folder : folders) identities.push_back(platform::IdentityOfFolder(folder));
  return identities;
}

bool IsFolderDeletion(const platform::WatchReport& report) {
  return report.type == platform::WatchReport::Type::Change && report.kind == neRmDir;
}

}  // namespace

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
  if (folders == folders_) return;
  SetActive(false);
  folders_ = std::move(folders);
}

void FolderWatcher::SetSkippedFolders(std::vector<std::string> folders) {
  if (folders == skipped_) return;
  SetActive(false);
  skipped_ = std::move(folders);
}

bool FolderWatcher::WatchesEveryFolder() const {
  if (!Active() || lostFolder_ || watchedIdentities_.size() != folders_.size()) return false;
  // A folder deleted and made again may have gone unreported.
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (away_.contains(folders_[i])) continue;
    if (watchedIdentities_[i] != platform::IdentityOfFolder(folders_[i])) return false;
  }
  return true;
}

TShellNotifyEvents FolderWatcher::EventsToWatch() const {
  return TShellNotifyEvents::FromMask(events_.Mask() | TShellNotifyEvents{neRmDir}.Mask());
}

void FolderWatcher::SetActive(bool active) {
  if (active) {
    if (WatchesEveryFolder()) return;
    // One that lost a listed folder goes first: a watch's folders are fixed at its start.
    SetActive(false);
    Activate();
    return;
  }
  // Also an activation still going in the background.
  AbandonActivation();
  // Reports not yet delivered go with the watcher: nothing is reported once inactive.
  watcher_.reset();
}

void FolderWatcher::ActivateInBackground() {
  if (Activating() || WatchesEveryFolder()) return;
  SetActive(false);
  const unsigned number = activationNumber_;
  activationEnded_ = std::make_shared<std::atomic<bool>>(false);
  activation_ = std::thread([this, number, start = start_, folders = folders_, events = EventsToWatch(),
                             skipped = skipped_, wake = Waker(), ended = activationEnded_]() mutable {
    std::shared_ptr<platform::ChangeWatcher> started;
    Identities identities;
    QString error;
    try {
      // Before the start: a folder replaced meanwhile is then seen as another one.
      identities = IdentitiesOf(folders);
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
    QMetaObject::invokeMethod(this, [this, number, started, identities, error] {
      JoinEndedActivations();
      if (number != activationNumber_) return;
      activation_.join();
      if (started) {
        TakeWatcher(started, identities);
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
  Identities identities = IdentitiesOf(folders_);
  TakeWatcher(start_(folders_, EventsToWatch(), Waker(), skipped_), std::move(identities));
}

void FolderWatcher::TakeWatcher(std::shared_ptr<platform::ChangeWatcher> watcher, Identities identities) {
  watcher_ = std::move(watcher);
  watchedIdentities_ = std::move(identities);
  lostFolder_ = false;
  away_.clear();
}

void FolderWatcher::FollowListedFolders(const platform::WatchReport& report) {
  using Type = platform::WatchReport::Type;
  const auto listed = std::find(folders_.begin(), folders_.end(), report.path1);
  if (report.type == Type::FolderGone) {
    if (listed != folders_.end()) away_.insert(report.path1);
  } else if (report.type == Type::FolderBack) {
    if (listed == folders_.end()) return;
    away_.erase(report.path1);
    // The watch took up the folder that is under the name now.
    watchedIdentities_[static_cast<std::size_t>(listed - folders_.begin())] = platform::IdentityOfFolder(report.path1);
  } else if (IsFolderDeletion(report)) {
    // Deleted or moved away.
    if (listed != folders_.end()) lostFolder_ = true;
  } else if (report.type == platform::WatchReport::Type::Warning) {
    // Each watcher names the folder it could not watch, quoted: one about a listed folder
    // itself means nothing below it is reported any more. One about a folder further down
    // would come again from any new watch.
    const auto named = [&](const std::string& folder) {
      return report.path1.find("\"" + folder + "\"") != std::string::npos;
    };
    if (std::any_of(folders_.begin(), folders_.end(), named)) lostFolder_ = true;
  }
}

bool FolderWatcher::OwnerWants(const platform::WatchReport& report) const {
  // The platform's watcher reports the owner's kinds, and deleted folders besides.
  return !IsFolderDeletion(report) || events_.Contains(neRmDir);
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
    FollowListedFolders(*report);
    if (OwnerWants(*report)) batch.push_back(std::move(*report));
  }
  // The watcher wakes its owner only when reports begin to wait after none did: reports
  // left behind by the limit are fetched at the next turn of the event loop.
  if (batch.size() == kBatchLimit) ScheduleDelivery();
  if (!batch.empty() && onReports_) onReports_(batch);
}

}  // namespace replivo
