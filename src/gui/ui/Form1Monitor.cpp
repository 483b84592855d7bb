#include <array>

#include "engine/PathMapping.h"
#include "platform/FileSystem.h"
#include "ui/Form1.h"

namespace replivo {
namespace {

// The event set of each sensitivity level, in the order of SensBox's items.
constexpr std::array<std::uint32_t, 5> kSensitivitySets = {270340, 270342, 340484, 340486, 70148};
// From this level on, a changed folder is scanned.
constexpr int kFirstLevelThatScansFolders = 2;
constexpr int kLiveCloneSettleMs = 1000;

}  // namespace

void TForm1::ConnectMonitorHandlers() {
  MON.SetOnNotify([this](TShellNotify* sender, TShellNotifyEvent event, const std::string& path1,
                         const std::string& path2) { Guarded([&] { MONNotify(sender, event, path1, path2); }); });
  MON.SetOnOverflow([this](TShellNotify*) { Guarded([&] { MONOverflow(); }); });
  MON.SetOnWarning([this](TShellNotify*, const std::string& text) { AppendLog(QString::fromStdString(text)); });
  LiveCloneTimer.setSingleShot(true);
  LiveCloneTimer.setInterval(kLiveCloneSettleMs);
  ConnectHandler(PauseFolderMonitor1, &QAction::triggered, &TForm1::PauseFolderMonitor1Click);
  ConnectHandler(ResumeFolderMonitor1, &QAction::triggered, &TForm1::ResumeFolderMonitor1Click);
  ConnectHandler(Scanfoldersforchanges1, &QAction::triggered, &TForm1::Scanfoldersforchanges1Click);
  ConnectHandler(btScanFolder, &QPushButton::clicked, &TForm1::btScanFolderClick);
  ConnectHandler(SpeedButton12, &QToolButton::clicked, &TForm1::SpeedButton12Click);
  ConnectHandler(&LiveCloneTimer, &QTimer::timeout, &TForm1::LiveCloneTimerTimer);

  SCANNER.SetBody([this] { SCANNERExecute(); });
  SCANNER.SetFailureHandler([this](const std::string& message) {
    const QString text = QString::fromStdString(message);
    AppendLog(text);
    if (setup_.prompter != nullptr) setup_.prompter->Error(this, text);
    // Back to idle, so that later scans can start.
    ScanAborted();
  });
}

std::vector<std::string> TForm1::FolderListLines() const {
  std::vector<std::string> lines;
  for (int row = 0; row < FolderList->count(); ++row) lines.push_back(FolderListLine(FolderList->item(row)));
  return lines;
}

bool TForm1::InsideStorage(const std::string& path) const {
  const std::string storage = StorageDir->text().toStdString();
  return platform::IsAbsolutePath(storage) && IsInsideFolder(path, storage);
}

void TForm1::SetupMonitor() {
  STAT->setText("Setting up folder monitor...");
  MON.SetActive(false);
  MON.PathList().clear();
  for (const std::string& line : FolderListLines()) {
    if (platform::FolderExists(line)) {
      MON.PathList().push_back(line);
    } else {
      // The status line is overwritten within this call; the log keeps which folder is
      // left unwatched until the next set-up.
      STAT->setText(QString::fromStdString("Directory not found: " + line));
      AppendLog(QString::fromStdString("Directory not found: " + line));
    }
  }
  // The copies would otherwise cost a watch for each of their folders, and a reader's turn
  // for each copy, only for the routing to drop them. A storage folder changed later is
  // still kept out by the routing until the next set-up.
  const std::string storage = StorageDir->text().toStdString();
  MON.SetSkippedFolder(platform::IsAbsolutePath(storage) ? storage : std::string());
  const int level = SensBox->currentIndex();
  if (level >= 0 && level < static_cast<int>(kSensitivitySets.size())) {
    MON.SetNotifyEvents(TShellNotifyEvents::FromMask(kSensitivitySets[static_cast<std::size_t>(level)]));
  }
  if (cbAutoClone->isChecked() && !MON.PathList().empty()) MON.SetActive(true);
  SensBox->setVisible(cbAutoClone->isChecked());
  STAT->setText("Folder monitor watches " + QString::number(MON.PathList().size()) + " directories.");
}

void TForm1::MONNotify(TShellNotify*, TShellNotifyEvent Event, const std::string& Path1, const std::string& Path2) {
  // The program's own copies would come back as changes.
  if (InsideStorage(Path1) && (Path2.empty() || InsideStorage(Path2))) return;
  AppendLog(QString::fromStdString(EventName(Event) + " => " + Path1));
  bool queuedFile = false;
  auto route = [&](const std::string& path) {
    if (InsideStorage(path)) return;
    if (platform::FolderExists(path)) {
      if (SensBox->currentIndex() >= kFirstLevelThatScansFolders) {
        std::lock_guard lock(state_.EngineLock);
        state_.ScanList->Add(path);
      }
      return;
    }
    if (EnqueueFile(path, platform::FileSizeOf(path)) == EnqueueResult::Added) queuedFile = true;
  };
  route(Path1);
  if (!Path2.empty()) route(Path2);
  bool folderWaits;
  {
    std::lock_guard lock(state_.EngineLock);
    folderWaits = !state_.ScanList->Empty();
  }
  if (folderWaits) SCANNER.Start();
  // Real time: the worker starts once the events have settled; a running run takes the
  // new entries anyway.
  if (queuedFile && cbAutoClone->isChecked()) LiveCloneTimer.start();
}

void TForm1::LiveCloneTimerTimer() {
  if (!cbAutoClone->isChecked() || state_.Closing) return;
  {
    std::lock_guard lock(state_.EngineLock);
    if (state_.FileQueue->Empty()) return;
  }
  // A run that is ending may have looked at the queue before these entries came: look
  // again once it is over.
  if (state_.Cloning || TR.HasThread()) {
    LiveCloneTimer.start();
    return;
  }
  btCloneClick();
}

void TForm1::MONOverflow() {
  AppendLog("Too many changes at once: scanning the watched folders.");
  {
    std::lock_guard lock(state_.EngineLock);
    for (const std::string& folder : MON.PathList()) state_.ScanList->Add(folder);
  }
  SCANNER.Start();
}

void TForm1::PauseFolderMonitor1Click() {
  LS->setText("Monitor paused !!");
  MON.SetActive(false);
  ResumeFolderMonitor1->setVisible(true);
  PauseFolderMonitor1->setVisible(false);
}

void TForm1::ResumeFolderMonitor1Click() {
  LS->setText("Monitor active");
  if (!MON.PathList().empty()) MON.SetActive(true);
  ResumeFolderMonitor1->setVisible(false);
  PauseFolderMonitor1->setVisible(true);
}

}  // namespace replivo
