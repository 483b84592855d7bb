#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "platform/ChangeWatcher.h"
#include "platform/FolderReader.h"
#include "platform/ShellNotifyEvents.h"

namespace replivo {

// Runs the platform's change watcher for the owner: reports reach the owner in batches, on
// the thread that owns this object, in the order the changes happened. A batch is bounded,
// so that a burst of changes never holds that thread for long: the rest follow at the
// next turn of its event loop.
//
// The configuration only takes effect at activation: changing the event set, the folders
// or the skipped folder deactivates, and the owner activates again when it is done. The
// same configuration again leaves the running watch alone: a new one would miss what
// changes until it is in place.
class FolderWatcher : public QObject {
  Q_OBJECT

 public:
  using ReportsHandler = std::function<void(std::vector<platform::WatchReport>& reports)>;
  // Starts the platform's watcher, as platform::StartChangeWatcher does; a test hands in
  // one that starts a watcher whose reports it scripts.
  using Starter = std::function<std::unique_ptr<platform::ChangeWatcher>(
      const std::vector<std::string>& folders, TShellNotifyEvents events, platform::WakeOwner wake,
      const std::vector<std::string>& skippedFolders)>;
  // At most this many reports in one batch.
  static constexpr std::size_t kBatchLimit = 4096;

  // start: platform::StartChangeWatcher when empty.
  explicit FolderWatcher(QObject* owner = nullptr, Starter start = {});
  ~FolderWatcher() override;

  TShellNotifyEvents Events() const { return events_; }
  // A different set deactivates first; the same set changes nothing.
  void SetEvents(TShellNotifyEvents events);

  const std::vector<std::string>& Folders() const { return folders_; }
  // Other folders than before deactivate first.
  void SetFolders(std::vector<std::string> folders);

  // Folders never watched, with everything below them, even inside a listed folder. Other
  // folders than before deactivate first.
  void SetSkippedFolders(std::vector<std::string> folders);

  bool Active() const { return watcher_ != nullptr; }
  bool Activating() const { return activation_.joinable() && !Active(); }
  // Whether the running watch still watches every listed folder it began with: not once it
  // reported one deleted or unwatched, nor when the folder under that name is another one.
  // One away with its drive counts as watched: the watch looks out for it, and takes up
  // the folder under its name when a drive is there again.
  bool WatchesEveryFolder() const;
  // true while active does nothing, unless the running watch no longer watches every listed
  // folder: it is replaced. Throws platform::FileError when the activation fails, leaving
  // the watcher inactive.
  void SetActive(bool active);
  // Activates on a thread of its own: a large tree takes a watch per folder, and the owner's
  // thread goes on meanwhile. ActivationEnded tells how it went. A running watch is kept
  // as SetActive(true) keeps it.
  void ActivateInBackground();

  void SetReportsHandler(ReportsHandler handler) { onReports_ = std::move(handler); }

 signals:
  // error: the reason, worded for the user, when the activation failed.
  void ActivationEnded(bool active, const QString& error);

 private:
  using Identities = std::vector<std::optional<platform::FolderIdentity>>;

  void Activate();
  // The watcher started, with the identities of the listed folders as it began.
  void TakeWatcher(std::shared_ptr<platform::ChangeWatcher> watcher, Identities identities);
  // The owner's events, and those that tell the watch lost a listed folder.
  TShellNotifyEvents EventsToWatch() const;
  // Notes what the report says of a listed folder: lost, away with its drive, or back.
  void FollowListedFolders(const platform::WatchReport& report);
  // Not a deleted folder the owner did not ask for.
  bool OwnerWants(const platform::WatchReport& report) const;
  platform::WakeOwner Waker();
  // Gives up a background activation still going, without waiting for it: a large tree
  // takes a while to watch, and the owner's thread must not stop for it. Its watcher is
  // never used.
  void AbandonActivation();
  // Joins the given-up activations that have ended, which takes no time.
  void JoinEndedActivations();
  void DeliverWaitingReports();
  void ScheduleDelivery();

  Starter start_;
  TShellNotifyEvents events_ = kDefaultNotifyEvents;
  std::vector<std::string> folders_;
  std::vector<std::string> skipped_;
  ReportsHandler onReports_;
  std::shared_ptr<platform::ChangeWatcher> watcher_;
  // Of the listed folders, when the running watch began or took one up again.
  Identities watchedIdentities_;
  bool lostFolder_ = false;
  // The listed folders the running watch reported gone with their drive, and not back yet.
  std::set<std::string> away_;
  bool deliveryScheduled_ = false;
  std::thread activation_;
  std::shared_ptr<std::atomic<bool>> activationEnded_;
  // A finished activation of another number is stale; read by the activation's thread.
  std::atomic<unsigned> activationNumber_ = 0;
  struct AbandonedActivation {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  // Until the object ends, which waits for them: their threads call back into it.
  std::vector<AbandonedActivation> abandoned_;
};

}  // namespace replivo
