#include <QCoreApplication>

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "ui/Form1.h"

namespace replivo {
namespace {

// Handling the window's events after every entry of a large walk costs more than the walk;
// this often keeps commands, the display, the watcher and the clone worker going.
constexpr auto kPumpInterval = std::chrono::milliseconds(5);

}  // namespace

void TForm1::SCANNERExecute() {
  if (state_.Scanning) return;
  SCANNER.RunOnUiThread([this] { ScanStarted(); });
  for (;;) {
    {
      std::lock_guard lock(state_.EngineLock);
      if (!state_.ScanList || state_.ScanList->Empty()) break;
    }
    SCANNER.RunOnUiThread([this] { ScanNextFolder(); });
    if (state_.StopScan) {
      SCANNER.RunOnUiThread([this] { ScanAborted(); });
      return;
    }
  }
  SCANNER.RunOnUiThread([this] { ScanCompleted(); });
}

void TForm1::ScanStarted() {
  state_.Scanning = true;
  state_.StopScan = false;
  ScanPanel->show();
  ScanPanel->raise();
  SpeedButton12->setText("Stop");
}

void TForm1::ScanNextFolder() {
  std::string folder;
  {
    std::lock_guard lock(state_.EngineLock);
    if (state_.ScanList->Empty()) return;
    folder = state_.ScanList->First();
  }
  const std::string storage = StorageDir->text().toStdString();
  scanStorage_ = platform::IsAbsolutePath(storage) ? platform::IdentityOfFolder(storage) : std::nullopt;
  ScanFolder(folder);
  std::lock_guard lock(state_.EngineLock);
  // The folder goes also when its scan was cut short by a stop.
  if (!state_.ScanList->Empty()) state_.ScanList->RemoveFirst();
}

void TForm1::ScanCompleted() {
  {
    std::lock_guard lock(state_.EngineLock);
    state_.ScanList->Clear();
  }
  state_.Scanning = false;
  ShowScanIdle();
  AppendLog("Folder scan complete");
  bool queueEmpty;
  {
    std::lock_guard lock(state_.EngineLock);
    queueEmpty = state_.FileQueue->Empty();
  }
  if (queueEmpty) {
    state_.PendingNotice = false;
    return;
  }
  state_.PendingNotice = true;
  if (cbAutoClone->isChecked()) {
    if (!state_.Cloning) btCloneClick();
  } else {
    Counter.start();
  }
}

void TForm1::ScanAborted() {
  state_.Scanning = false;
  ShowScanIdle();
  AppendLog("Folder scan aborted.");
}

void TForm1::ShowScanIdle() {
  ScanPanel->hide();
  btClone->setText("Clone");
  SpeedButton12->setText("Stop");
  // The scan line would otherwise name the last folder for as long as the program runs.
  state_.CurrentScanFolder.clear();
  LS->setText("Idle");
}

void TForm1::PumpIfDue(bool now) {
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - lastPump_ < kPumpInterval) return;
  lastPump_ = time;
  QCoreApplication::processEvents();
}

void TForm1::ScanFolder(std::string folder) {
  // An empty line of the folder list would otherwise name the root folder.
  if (state_.StopScan || folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  state_.CurrentScanFolder = folder;
  if (InsideStorage(folder)) return;

  const bool changedOnly = cbCO->isChecked();
  // One reading of the folder serves both passes: the file pass notes the subfolders that
  // the folder pass then enters, in the order the file system gave them.
  std::vector<std::string> subfolders;
  platform::FolderReader files(folder);
  if (files.PathTooLong()) {
    // Nothing below it can ever be read or copied: the user is told rather than left to
    // believe it is backed up.
    AppendLog(QString::fromStdString("Not scanned, the path is too long: " + folder));
    return;
  }
  platform::FolderEntry entry;
  while (files.Next(entry)) {
    if (entry.isFile) {
      const std::string path = folder + entry.name;
      if (!changedOnly || index_->IsMarked(path, entry.stamp)) EnqueueFile(path, entry.stamp.size);
    } else if (entry.isFolder && IsFolderToEnter(entry)) {
      subfolders.push_back(entry.name);
    }
    PumpIfDue(false);
    if (state_.StopScan || state_.Closing) break;
  }
  for (const std::string& name : subfolders) {
    ScanFolder(folder + name);
    if (state_.StopScan || state_.Closing) break;
  }
  PumpIfDue(true);
}

bool TForm1::IsFolderToEnter(const platform::FolderEntry& entry) const {
  // Folders whose names begin with "." hold a program's own data, not the user's files;
  // the storage folder is known by its identity, however its path is spelled.
  if (entry.name.front() == '.') return false;
  return !(scanStorage_ && scanStorage_->device == entry.device && scanStorage_->inode == entry.stamp.inode);
}

void TForm1::StartScanOfListedFolders(bool logStart) {
  {
    std::lock_guard lock(state_.EngineLock);
    state_.ScanList->Assign(FolderListLines());
  }
  if (logStart) AppendLog("Starting folder scan...");
  SCANNER.Start();
}

void TForm1::btScanFolderClick() {
  if (state_.Scanning) {
    state_.StopScan = true;
    return;
  }
  StartScanOfListedFolders(true);
}

void TForm1::Scanfoldersforchanges1Click() {
  if (state_.Scanning) {
    if (setup_.prompter != nullptr) setup_.prompter->Information(this, "Scan is already running");
    return;
  }
  StartScanOfListedFolders(false);
}

void TForm1::SpeedButton12Click() {
  state_.StopScan = true;
  SpeedButton12->setText("Stopping...");
}

void TForm1::StartCatchUpScan() {
  if (!cbAutoClone->isChecked() || FolderList->count() == 0 || state_.Scanning) return;
  StartScanOfListedFolders(true);
}

}  // namespace replivo
