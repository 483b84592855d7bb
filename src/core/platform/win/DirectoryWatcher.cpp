#include "platform/win/DirectoryWatcher.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/ArchiveAttribute.h"
#include "platform/DataFolder.h"
#include "platform/FileSystem.h"
#include "platform/PathIdentity.h"

namespace replivo::platform {
namespace {

// Large enough for a burst of changes; a buffer the system cannot fill in time is an
// overflow, which a rescan answers.
constexpr std::size_t kBufferBytes = 64 * 1024;

// How often a listed folder whose handle ended is looked for: nothing tells of a drive
// plugged in again or a share that answers again.
constexpr auto kLookAgain = std::chrono::seconds(3);

DWORD NotifyFilter(TShellNotifyEvents events) {
  // Names are needed whatever is reported: creations, deletions and renames are what most
  // events are made of.
  DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
  if (events.Contains(neUpdateItem) || events.Contains(neUpdateDir)) {
    filter |= FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
  }
  if (events.Contains(neAttributes)) filter |= FILE_NOTIFY_CHANGE_ATTRIBUTES;
  return filter;
}

std::string Normalised(const std::string& path) {
  std::string identity = PathIdentity(path);
  for (char& c : identity) {
    if (c == '/') c = '\\';
  }
  while (identity.size() > 3 && identity.back() == '\\') identity.pop_back();
  return identity;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::unique_ptr<ChangeWatcher> StartChangeWatcher(const std::vector<std::string>& folders,
                                                  TShellNotifyEvents events, WakeOwner wake,
                                                  const std::vector<std::string>& skippedFolders) {
  // An empty list would mean the whole system to the shell; the folders are listed instead.
  if (folders.empty()) throw FileError("Cannot start the folder monitor: no folder is listed.");
  return std::make_unique<DirectoryWatcher>(folders, events, std::move(wake), skippedFolders);
}

DirectoryWatcher::DirectoryWatcher(const std::vector<std::string>& folders, TShellNotifyEvents events,
                                   WakeOwner wake, const std::vector<std::string>& skippedFolders)
    : events_(events), filter_(NotifyFilter(events)), queue_(std::move(wake)) {
  for (const std::string& folder : skippedFolders) {
    if (!folder.empty()) skipped_.push_back(Normalised(folder));
  }
  port_.reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!port_) throw FileError("Cannot start watching folders. " + SystemErrorText(static_cast<int>(GetLastError())));
  roots_.resize(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    Root& root = roots_[i];
    root.path = folders[i];
    root.key = static_cast<ULONG_PTR>(i + 1);
    if (const DWORD error = Open(root); error != 0) {
      throw FileError("Cannot watch folder \"" + root.path + "\". " + SystemErrorText(static_cast<int>(error)));
    }
    root.buffer.resize(kBufferBytes / sizeof(DWORD));
  }
  // The watches are in place when the constructor returns: a change made right after it
  // is reported.
  std::promise<std::string> armed;
  std::future<std::string> armedResult = armed.get_future();
  reader_ = std::thread([this, &armed] { Run(armed); });
  const std::string failure = armedResult.get();
  if (!failure.empty()) {
    reader_.join();
    throw FileError(failure);
  }
}

DWORD DirectoryWatcher::Open(Root& root) {
  // Sharing deletion lets the user delete or rename a watched folder as if it were not.
  root.folder.reset(CreateFileW(SystemPath(root.path).c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  if (root.folder && IsFolder(root.path) && CreateIoCompletionPort(root.folder.get(), port_.get(), root.key, 0) != nullptr) {
    return 0;
  }
  const DWORD error = GetLastError();
  root.folder.reset();
  return error == 0 ? ERROR_DIRECTORY : error;
}

DirectoryWatcher::~DirectoryWatcher() {
  PostQueuedCompletionStatus(port_.get(), 0, 0, nullptr);
  reader_.join();
}

bool DirectoryWatcher::Arm(Root& root) {
  root.overlapped = OVERLAPPED{};
  root.reading = ReadDirectoryChangesW(root.folder.get(), root.buffer.data(), static_cast<DWORD>(kBufferBytes), TRUE,
                                       filter_, nullptr, &root.overlapped, nullptr) != 0;
  return root.reading;
}

void DirectoryWatcher::Run(std::promise<std::string>& armed) {
  for (Root& root : roots_) {
    if (!Arm(root)) {
      const std::string failure =
          "Cannot watch folder \"" + root.path + "\". " + SystemErrorText(static_cast<int>(GetLastError()));
      for (Root& other : roots_) {
        if (other.reading) CancelIoEx(other.folder.get(), &other.overlapped);
      }
      for (Root& other : roots_) {
        DWORD ignored = 0;
        if (other.reading) GetOverlappedResult(other.folder.get(), &other.overlapped, &ignored, TRUE);
      }
      armed.set_value(failure);
      return;
    }
  }
  armed.set_value({});

  for (;;) {
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const BOOL ok = GetQueuedCompletionStatus(port_.get(), &bytes, &key, &overlapped, WaitMilliseconds());
    const DWORD error = ok ? 0 : GetLastError();
    // No read completed: the owner let go, the port failed, or a held-back write is due.
    if (overlapped == nullptr && (ok || error != WAIT_TIMEOUT)) break;
    ReportBatch batch(events_);
    if (overlapped != nullptr && key != 0 && key <= roots_.size()) Completed(roots_[key - 1], bytes, error, batch);
    const Clock::time_point now = Clock::now();
    if (const std::optional<Clock::time_point> look = NextLook(); look && now >= *look) LookAgain(now, batch);
    for (const std::string& path : coalescer_.TakeDue(now)) FileWritten(path, batch);
    queue_.Append(batch.Take());
  }

  // The system writes into the buffers until each read is cancelled and done.
  for (Root& root : roots_) {
    if (!root.reading) continue;
    CancelIoEx(root.folder.get(), &root.overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(root.folder.get(), &root.overlapped, &ignored, TRUE);
  }
}

void DirectoryWatcher::Completed(Root& root, DWORD bytes, DWORD error, ReportBatch& batch) {
  root.reading = false;
  if ((error != 0 || bytes == 0) && !FolderExists(root.path)) {
    // The listed folder itself went away, or its drive.
    batch.Change(neRmDir, root.path);
    return GoAway(root, batch);
  }
  if (error == ERROR_NOTIFY_ENUM_DIR || (error == 0 && bytes == 0)) {
    // The system's buffer ran over: what changed is lost.
    if (!Arm(root)) {
      batch.Warning("Stopped watching \"" + root.path + "\". " + SystemErrorText(static_cast<int>(GetLastError())));
      GoAway(root, batch);
    }
    return Overflow(batch);
  }
  if (error != 0) {
    // The handle ended with the folder still in view: its share was lost a moment
    // (ERROR_NETNAME_DELETED), its drive is being taken away (ERROR_ACCESS_DENIED), and so on.
    batch.Warning("Stopped watching \"" + root.path + "\". " + SystemErrorText(static_cast<int>(error)));
    return GoAway(root, batch);
  }
  // The records are taken out first, so the next read is under way while they are read.
  const std::vector<char> records(reinterpret_cast<const char*>(root.buffer.data()),
                                  reinterpret_cast<const char*>(root.buffer.data()) + bytes);
  if (!Arm(root)) {
    batch.Warning("Stopped watching \"" + root.path + "\". " + SystemErrorText(static_cast<int>(GetLastError())));
    GoAway(root, batch);
  }
  Handle(root, records, batch);
}

void DirectoryWatcher::GoAway(Root& root, ReportBatch& batch) {
  // No read is under way on it. Its handle goes at once: until then the system keeps a
  // deleted folder's name taken, and a drive cannot be ejected.
  root.folder.reset();
  root.away = true;
  batch.FolderGone(root.path);
}

std::optional<DirectoryWatcher::Clock::time_point> DirectoryWatcher::NextLook() const {
  const bool anyAway = std::any_of(roots_.begin(), roots_.end(), [](const Root& root) { return root.away; });
  if (!anyAway) return std::nullopt;
  return lastLook_ + kLookAgain;
}

void DirectoryWatcher::LookAgain(Clock::time_point now, ReportBatch& batch) {
  lastLook_ = now;
  for (Root& root : roots_) {
    // A folder that cannot be opened or read yet is tried again at the next look.
    if (!root.away || !FolderExists(root.path) || Open(root) != 0) continue;
    if (!Arm(root)) {
      root.folder.reset();
      continue;
    }
    root.away = false;
    root.renamedFrom.reset();
    // What changed meanwhile was not seen: the owner scans the folder.
    batch.FolderBack(root.path);
  }
}

DWORD DirectoryWatcher::WaitMilliseconds() const {
  std::optional<Clock::time_point> next = coalescer_.NextCheck();
  if (const std::optional<Clock::time_point> look = NextLook()) next = next ? std::min(*next, *look) : *look;
  if (!next) return INFINITE;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - ModifyCoalescer::Clock::now());
  return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

void DirectoryWatcher::Handle(Root& root, const std::vector<char>& records, ReportBatch& batch) {
  for (std::size_t offset = 0; offset + sizeof(FILE_NOTIFY_INFORMATION) <= records.size();) {
    FILE_NOTIFY_INFORMATION record;
    std::memcpy(&record, records.data() + offset, sizeof record);
    const std::size_t nameOffset = offset + offsetof(FILE_NOTIFY_INFORMATION, FileName);
    std::wstring name(record.FileNameLength / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), records.data() + nameOffset, std::min<std::size_t>(record.FileNameLength, records.size() - nameOffset));
    Handle(root, record.Action, JoinPath(root.path, Utf8(name)), batch);
    if (record.NextEntryOffset == 0) break;
    offset += record.NextEntryOffset;
  }
}

void DirectoryWatcher::Handle(Root& root, DWORD action, const std::string& path, ReportBatch& batch) {
  if (root.renamedFrom && action != FILE_ACTION_RENAMED_NEW_NAME) {
    // Its second half never came: the item left under a name of its own.
    if (!Skipped(*root.renamedFrom)) Removed(*root.renamedFrom, batch);
    root.renamedFrom.reset();
  }
  switch (action) {
    case FILE_ACTION_ADDED: {
      if (Skipped(path)) return;
      const bool folder = IsFolder(path);
      if (folder) knownFolders_.insert(Normalised(path));
      batch.Change(folder ? neMkDir : neCreate, path);
      return;
    }
    case FILE_ACTION_REMOVED:
      if (!Skipped(path)) Removed(path, batch);
      return;
    case FILE_ACTION_MODIFIED: {
      if (Skipped(path)) return;
      // A folder's own time changes with its contents, whose changes are reported each.
      if (IsFolder(path)) return;
      if (coalescer_.Modified(path, ModifyCoalescer::Clock::now())) FileWritten(path, batch);
      return;
    }
    case FILE_ACTION_RENAMED_OLD_NAME:
      coalescer_.Forget(path);
      root.renamedFrom = path;
      return;
    case FILE_ACTION_RENAMED_NEW_NAME: {
      const std::optional<std::string> from = std::exchange(root.renamedFrom, std::nullopt);
      const bool folder = IsFolder(path);
      if (!from || Skipped(*from)) {
        // Moved in, or out of the skipped folder: it is new here.
        if (Skipped(path)) return;
        if (folder) knownFolders_.insert(Normalised(path));
        batch.Change(folder ? neMkDir : neCreate, path);
        return;
      }
      if (Skipped(path)) return Removed(*from, batch);
      if (folder) {
        knownFolders_.erase(Normalised(*from));
        knownFolders_.insert(Normalised(path));
        batch.Change(neRenameFolder, *from, path);
      } else if (batch.Wants(neRenameItem)) {
        batch.Change(neRenameItem, *from, path);
      } else {
        // A file under a new name changes its folder's contents just as a write does, and
        // its old name is gone as after a move away (reported where deletions are asked for).
        batch.Change(neDelete, *from);
        batch.Change(neUpdateDir, ParentFolderOf(path));
      }
      return;
    }
    default:
      return;
  }
}

// As on Linux: a set with folder updates but not file updates still hears of a file
// written in place, as its folder's update; a set with neither hears of it as a change of
// its attributes, which Windows reports the same way.
//
// Windows reports the program's own clear of a file's archive attribute, after its copy, as
// it reports a write; that report is dropped, or the file would be copied and cleared again
// without end. The check is made here, as the report goes out, and not as the system's
// record comes in: a record held back stands for every modification of its second, and the
// file as it is when the report goes out tells whether any of them was more than the clear.
void DirectoryWatcher::FileWritten(const std::string& path, ReportBatch& batch) {
  if (IsOwnArchiveClear(path)) return;
  if (batch.Wants(neUpdateItem)) {
    batch.Change(neUpdateItem, path);
  } else if (batch.Wants(neUpdateDir)) {
    batch.Change(neUpdateDir, ParentFolderOf(path));
  } else {
    batch.Change(neAttributes, path);
  }
}

void DirectoryWatcher::Removed(const std::string& path, ReportBatch& batch) {
  coalescer_.Forget(path);
  const bool folder = knownFolders_.erase(Normalised(path)) > 0;
  batch.Change(folder ? neRmDir : neDelete, path);
}

void DirectoryWatcher::Overflow(ReportBatch& batch) {
  batch.Overflow();
  for (const Root& root : roots_) {
    if (!root.away) batch.Change(neUpdateDir, root.path);
  }
}

bool DirectoryWatcher::Skipped(const std::string& path) const {
  if (skipped_.empty()) return false;
  const std::string normalised = Normalised(path);
  return std::any_of(skipped_.begin(), skipped_.end(), [&](const std::string& skipped) {
    return normalised == skipped || (normalised.size() > skipped.size() && normalised.starts_with(skipped) &&
                                     (skipped.back() == '\\' || normalised[skipped.size()] == '\\'));
  });
}

}  // namespace replivo::platform
