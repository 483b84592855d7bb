#include <string>
#include <vector>

#include <QDir>

#include "storage/ListFile.h"
#include "platform/PathCollation.h"
#include "engine/QueueEntry.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/PathIdentity.h"
#include "ui/MainWindow.h"

namespace replivo {
namespace {

bool Listed(const std::vector<std::string>& lines, const std::string& path) {
  for (const std::string& line : lines) {
    if (platform::SamePath(line, path)) return true;
  }
  return false;
}

// No folder name is this long; only a damaged list file holds such a line. Shown and
// sorted whole, a line of megabytes held up the window's start for half a minute.
constexpr std::size_t kLongestShownFolder = 512;    // bytes shown of a line
constexpr std::size_t kLongestSortedFolder = 4096;  // bytes of a line its sort key is made of

// A line's start, cut where no UTF-8 character is split.
std::string LineStart(const std::string& line, std::size_t longest) {
  if (line.size() <= longest) return line;
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut);
}

QString ShownFolderText(const std::string& folder) {
  if (folder.size() <= kLongestShownFolder) return QString::fromStdString(folder);
  return QString::fromStdString(LineStart(folder, kLongestShownFolder)) + QChar(0x2026);
}

// The list is in the queue's order, so that the user finds a folder where the queue would
// put its files: letter case ignored in the user's collation, ties by bytes. Each line keeps
// its sort key, made once, as the queue's entries do.
class FolderListItem : public QListWidgetItem {
 public:
  explicit FolderListItem(const std::string& folder) : QListWidgetItem(ShownFolderText(folder)), path_(folder) {
    setData(Qt::UserRole, QByteArray::fromStdString(folder));
    Collation().AppendSortKey(LineStart(folder, kLongestSortedFolder), key_);
  }

  bool operator<(const QListWidgetItem& other) const override {
    const auto* line = dynamic_cast<const FolderListItem*>(&other);
    if (line == nullptr) return QListWidgetItem::operator<(other);
    return QueueEntryOrder::Less({key_.c_str(), path_.c_str()}, {line->key_.c_str(), line->path_.c_str()});
  }

 private:
  static const platform::PathCollation& Collation() {
    static const platform::PathCollation collation(platform::UserCollationLocale());
    return collation;
  }

  std::string path_;
  std::string key_;
};

}  // namespace

std::vector<std::string> MainWindow::FolderListLines() const {
  std::vector<std::string> lines;
  for (int row = 0; row < FolderList->count(); ++row) lines.push_back(FolderListLine(FolderList->item(row)));
  return lines;
}

void MainWindow::AddFolderListLine(const std::string& folder) {
  FolderList->addItem(new FolderListItem(folder));
}

// Sorted once at the end: a list that sorts itself moves every later row at each
// addition, which takes many minutes for a folder list file of a few hundred thousand lines.
void MainWindow::FillFolderList(const std::vector<std::string>& folders) {
  FolderList->setSortingEnabled(false);
  FolderList->clear();
  for (const std::string& folder : folders) AddFolderListLine(folder);
  FolderList->sortItems(Qt::AscendingOrder);
  FolderList->setSortingEnabled(true);
}

std::string MainWindow::FolderListLine(const QListWidgetItem* item) {
  const QVariant bytes = item->data(Qt::UserRole);
  return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text().toStdString();
}

// A failing list file ends each command at that step (the window's error path logs it):
// the list keeps what the command did to it, and the monitor is left as it was.

void MainWindow::OnAddFolder() {
  const QString start = lastChosenFolder_.isEmpty() ? QDir::homePath() : lastChosenFolder_;
  const QString chosen =
      setup_.prompter != nullptr ? setup_.prompter->ChooseFolder(this, "Add a folder to back up", start) : QString();
  if (!chosen.isEmpty()) {
    lastChosenFolder_ = chosen;
    if (!Listed(FolderListLines(), chosen.toStdString())) AddFolderListLine(chosen.toStdString());
  }
  controller_.SetFolders(FolderListLines());
  controller_.SaveFolderList();
  controller_.SetUpMonitor();
  if (setup_.firstRun) {
    // Without a storage folder a scan finds files that cannot be copied anywhere.
    const QString scan = "\"" + ScanButton->text() + "\" to scan this folder for files";
    const bool storageChosen = platform::IsAbsolutePath(storageFolder_);
    Tray.ShowBalloon("Folder added",
                     storageChosen ? "Press " + scan : "Choose a storage folder with the \"...\" button, then press " + scan,
                     TrayIcon::BalloonKind::Information);
  }
}

void MainWindow::OnRemoveFolders() {
  for (int row = FolderList->count() - 1; row >= 0; --row) {
    if (FolderList->item(row)->isSelected()) delete FolderList->takeItem(row);
  }
  controller_.SetFolders(FolderListLines());
  controller_.SaveFolderList();
  controller_.SetUpMonitor();
}

void MainWindow::OnSaveList() {
  if (setup_.prompter == nullptr) return;
  const QString chosen = setup_.prompter->ChooseSaveFile(this, "Save folder list", "txt");
  if (!chosen.isEmpty()) SaveListFile(FolderListLines(), chosen.toStdString());
}

void MainWindow::OnOpenList() {
  const QString chosen = setup_.prompter != nullptr ? setup_.prompter->ChooseOpenFile(this) : QString();
  if (!chosen.isEmpty()) {
    std::vector<std::string> folders;
    LoadListFile(folders, chosen.toStdString());
    FillFolderList(folders);
  }
  // The watched folders and "folders.dat" follow the opened list only at the next set-up
  // and the next add or remove.
  SaveSettings();
}

}  // namespace replivo
