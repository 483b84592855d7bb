#include "platform/linux/InotifyWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>

#include "platform/DataFolder.h"
#include "platform/FileSystem.h"

namespace replivo::platform {

namespace {

// The two halves of a rename are queued by the kernel within one system call; a first
// half still alone after this long was a move out of the watched tree.
constexpr auto kMovePairing = std::chrono::milliseconds(50);

// How often the listed folders are looked at where the system does not tell of mounts,
// and those away with their drive in any case: a folder may come back on a drive mounted
// a moment before it was made there, and nothing tells of that.
constexpr auto kLookAgain = std::chrono::seconds(3);

std::uint32_t KernelMask(TShellNotifyEvents events) {
  // Creations, deletions and moves are needed whatever is reported: they keep the watches
  // in step with the tree.
  std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF |
                       IN_DELETE_SELF | IN_EXCL_UNLINK;
  // The busiest kinds are only asked of the kernel when wanted, which keeps its queue
  // from overflowing for nothing.
  if (events.Contains(neAttributes)) mask |= IN_ATTRIB;
  // A set with folder updates but not file updates still needs the writes: they are what
  // changes a folder's contents most often.
  if (events.Contains(neUpdateItem) || events.Contains(neUpdateDir)) mask |= IN_MODIFY | IN_CLOSE_WRITE;
  return mask;
}

}  // namespace

std::unique_ptr<ChangeWatcher> StartChangeWatcher(const std::vector<std::string>& folders,
                                                  TShellNotifyEvents events, WakeOwner wake,
                                                  const std::vector<std::string>& skippedFolders) {
  // Watching the whole system, as an empty list means to the Windows shell, is not
  // offered here: it would take a watch on every folder of every disk.
  if (folders.empty()) throw FileError("Cannot start the folder monitor: no folder is listed.");
  return std::make_unique<InotifyWatcher>(folders, events, std::move(wake), skippedFolders);
}

InotifyWatcher::InotifyWatcher(const std::vector<std::string>& folders, TShellNotifyEvents events,
                               WakeOwner wake, const std::vector<std::string>& skippedFolders)
    : events_(events), queue_(std::move(wake)), tree_(folders, KernelMask(events), skippedFolders) {
  ReportBatch batch(events_);
  tree_.WatchRoots(batch);
  for (const std::string& root : tree_.Roots()) {
    if (tree_.Watches(root)) presence_.Watched(root);
  }
  stop_.reset(eventfd(0, EFD_CLOEXEC));
  if (!stop_) throw FileError("Cannot start watching folders. " + SystemErrorText(errno));
  queue_.Append(batch.Take());
  reader_ = std::thread([this] { Run(); });
}

InotifyWatcher::~InotifyWatcher() {
  const std::uint64_t one = 1;
  // An eventfd write of 1 cannot fail short of a full counter, which nothing else writes.
  [[maybe_unused]] const ssize_t written = write(stop_.get(), &one, sizeof one);
  reader_.join();
}

void InotifyWatcher::Run() {
  pollfd watched[3] = {{stop_.get(), POLLIN, 0}, {tree_.Descriptor(), POLLIN, 0}, mounts_.PollEntry()};
  for (;;) {
    const int ready = poll(watched, 3, PollTimeout(Clock::now()));
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && watched[0].revents != 0) return;
    ReportBatch batch(events_);
    if (ready > 0 && (watched[1].revents & POLLIN) != 0) ReadEvents(batch);
    // After the events read: a listed folder deleted meanwhile has been seen as deleted.
    const Clock::time_point now = Clock::now();
    const std::optional<Clock::time_point> look = NextLook();
    if ((ready > 0 && MountChanges::Changed(watched[2])) || (look && now >= *look)) LookAtRoots(now, batch);
    HandleDeadlines(now, batch);
    queue_.Append(batch.Take());
  }
}

int InotifyWatcher::PollTimeout(Clock::time_point now) const {
  std::optional<Clock::time_point> next = coalescer_.NextCheck();
  const auto sooner = [&next](Clock::time_point due) { next = next ? std::min(*next, due) : due; };
  if (pendingMove_) sooner(pendingMove_->seen + kMovePairing);
  if (const std::optional<Clock::time_point> look = NextLook()) sooner(*look);
  if (!next) return -1;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

void InotifyWatcher::ReadEvents(ReportBatch& batch) {
  // One read at a time, so that a steady stream of events is handed on as it comes.
  const ssize_t got = read(tree_.Descriptor(), buffer_.data(), buffer_.size());
  if (got <= 0) return;
  const Clock::time_point now = Clock::now();
  for (ssize_t offset = 0; offset < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer_.data() + offset);
    Handle(*event, now, batch);
    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
}

void InotifyWatcher::Handle(const inotify_event& event, Clock::time_point now,
                            ReportBatch& batch) {
  if (pendingMove_ && !CompletesMove(event)) {
    MovedOut(*pendingMove_, batch);
    pendingMove_.reset();
  }
  if ((event.mask & IN_Q_OVERFLOW) != 0) return HandleOverflow(batch);
  if (tree_.FolderOf(event.wd) == nullptr && returns_.Owns(event.wd)) {
    if (const std::optional<std::string> root = returns_.Returned(event)) Reappeared(*root, batch);
    return;
  }
  const std::string* folder = tree_.FolderOf(event.wd);
  if ((event.mask & IN_IGNORED) != 0) {
    // The watch of a listed folder ended with nothing to say why (that event was lost):
    // taken as its drive gone, which finds it back at once if it is still there.
    if (folder != nullptr && tree_.IsRoot(*folder) && tree_.Watches(*folder)) return DriveGone(std::string(*folder), batch);
    return tree_.Forget(event.wd);
  }
  if (folder == nullptr) return;  // a watch dropped a moment ago
  if (event.len == 0 || event.name[0] == '\0') return HandleSelf(event, *folder, batch);
  HandleNamed(event, JoinPath(*folder, event.name), now, batch);
}

bool InotifyWatcher::CompletesMove(const inotify_event& event) const {
  return (event.mask & IN_MOVED_TO) != 0 && event.cookie == pendingMove_->cookie &&
         tree_.FolderOf(event.wd) != nullptr;
}

void InotifyWatcher::HandleSelf(const inotify_event& event, const std::string& folder,
                                ReportBatch& batch) {
  // A folder below a listed one is reported by its parent's watch, under its name; only a
  // listed folder has no watched parent.
  if (!tree_.IsRoot(folder)) return;
  const std::string root = folder;
  if ((event.mask & IN_ATTRIB) != 0) {
    batch.Change(neAttributes, root);
  } else if ((event.mask & IN_UNMOUNT) != 0) {
    // A drive that goes takes every watch on it, and tells nothing else.
    DriveGone(root, batch);
  } else if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
    // Gone from where it was listed: events from its new place would carry wrong paths.
    tree_.Left(root);
    presence_.Forget(root);
    batch.Change(neRmDir, root);
    // The user listed the name: a folder made again under it is watched again.
    returns_.Await(root);
    if (FolderExists(root)) {
      // Made again before the look-out began, so nothing would tell of it.
      returns_.Stop(root);
      Reappeared(root, batch);
    }
  }
}

void InotifyWatcher::Reappeared(const std::string& root, ReportBatch& batch) {
  tree_.Appeared(root, batch);
  if (tree_.Watches(root)) presence_.Watched(root);
}

std::optional<InotifyWatcher::Clock::time_point> InotifyWatcher::NextLook() const {
  if (mounts_.Told() && presence_.AwayRoots().empty()) return std::nullopt;
  return lastLook_ + kLookAgain;
}

void InotifyWatcher::LookAtRoots(Clock::time_point now, ReportBatch& batch) {
  lastLook_ = now;
  for (const std::string& root : tree_.Roots()) {
    if (presence_.IsAway(root)) {
      if (presence_.Returned(root)) WatchAgain(root, batch);
    } else if (tree_.Watches(root) && presence_.Replaced(root)) {
      DriveGone(root, batch);
    }
  }
}

void InotifyWatcher::DriveGone(const std::string& root, ReportBatch& batch) {
  // What is under its name now is not what the user listed: a bare mount point, nothing,
  // or another drive. Its watches, where the kernel has not dropped them, watch nothing
  // that can be reached under that name.
  tree_.Left(root);
  presence_.Away(root);
  batch.FolderGone(root);
  // Another drive may be mounted there already, and the change that told of it been seen.
  if (presence_.Returned(root)) WatchAgain(root, batch);
}

void InotifyWatcher::WatchAgain(const std::string& root, ReportBatch& batch) {
  // Quietly: what the drive holds is the owner's to scan, which copies only what changed.
  // Should it fail, it is tried again at the next look.
  if (!tree_.WatchReturned(root, batch)) return;
  presence_.Watched(root);
  batch.FolderBack(root);
}

void InotifyWatcher::HandleNamed(const inotify_event& event, const std::string& path,
                                 Clock::time_point now, ReportBatch& batch) {
  const bool isFolder = (event.mask & IN_ISDIR) != 0;
  if ((event.mask & IN_CREATE) != 0) {
    Created(path, isFolder, batch);
  } else if ((event.mask & IN_MOVED_TO) != 0) {
    // A first half still waiting here is this move's own (Handle settled any other).
    if (pendingMove_) {
      Moved(*pendingMove_, path, batch);
      pendingMove_.reset();
    } else {
      Created(path, isFolder, batch);
    }
  } else if ((event.mask & IN_MOVED_FROM) != 0) {
    pendingMove_ = PendingMove{event.cookie, path, isFolder, now};
  } else if ((event.mask & IN_DELETE) != 0) {
    coalescer_.Forget(path);
    batch.Change(isFolder ? neRmDir : neDelete, path);
  } else if ((event.mask & IN_MODIFY) != 0) {
    if (coalescer_.Modified(path, now)) FileWritten(path, batch);
  } else if ((event.mask & IN_CLOSE_WRITE) != 0) {
    coalescer_.Closed(path);
    FileWritten(path, batch);
  } else if ((event.mask & IN_ATTRIB) != 0) {
    batch.Change(neAttributes, path);
  }
}

void InotifyWatcher::HandleOverflow(ReportBatch& batch) {
  batch.Overflow();
  for (const std::string& root : tree_.Roots()) {
    // One away with its drive is scanned once it is back.
    if (!presence_.IsAway(root)) batch.Change(neUpdateDir, root);
  }
  // Folders made or moved while events were lost have no watch yet, and folders moved away
  // still have theirs.
  tree_.Resynchronise(batch, presence_.AwayRoots());
  // A drive may have gone or come back while events were lost.
  LookAtRoots(Clock::now(), batch);
}

void InotifyWatcher::HandleDeadlines(Clock::time_point now, ReportBatch& batch) {
  if (pendingMove_ && now - pendingMove_->seen >= kMovePairing) {
    MovedOut(*pendingMove_, batch);
    pendingMove_.reset();
  }
  for (const std::string& path : coalescer_.TakeDue(now)) FileWritten(path, batch);
}

// A set that asks for folder updates but not for file updates ("changes in folders only")
// would otherwise never hear of a file edited in place, since nothing is made, removed or
// renamed: the write is that folder's update, and a scan of the folder finds the file.
void InotifyWatcher::FileWritten(const std::string& path, ReportBatch& batch) {
  if (batch.Wants(neUpdateItem)) {
    batch.Change(neUpdateItem, path);
  } else {
    batch.Change(neUpdateDir, ParentFolderOf(path));
  }
}

void InotifyWatcher::Created(const std::string& path, bool isFolder, ReportBatch& batch) {
  if (isFolder) {
    tree_.Appeared(path, batch);
  } else {
    batch.Change(neCreate, path);
  }
}

void InotifyWatcher::Moved(const PendingMove& move, const std::string& newPath,
                           ReportBatch& batch) {
  if (move.isFolder) {
    tree_.Renamed(move.path, newPath);
    batch.Change(neRenameFolder, move.path, newPath);
  } else {
    coalescer_.Forget(move.path);
    // A file under a new name changes its folder's contents just as a write does, and its
    // old name is gone as after a move away (reported where deletions are asked for).
    if (batch.Wants(neRenameItem)) {
      batch.Change(neRenameItem, move.path, newPath);
    } else {
      batch.Change(neDelete, move.path);
      batch.Change(neUpdateDir, ParentFolderOf(newPath));
    }
  }
}

void InotifyWatcher::MovedOut(const PendingMove& move, ReportBatch& batch) {
  if (move.isFolder) {
    tree_.Left(move.path);
    batch.Change(neRmDir, move.path);
  } else {
    coalescer_.Forget(move.path);
    batch.Change(neDelete, move.path);
  }
}

}  // namespace replivo::platform
