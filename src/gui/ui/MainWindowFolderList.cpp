#include <string>
#include <vector>

#include <QDir>

#include "ui/MainWindow.h"

namespace replivo {
namespace {

// No folder name is this long; only a damaged list file holds such a line. Shown whole, a
// line of megabytes held up the window's start for half a minute.
constexpr std::size_t kLongestShownFolder = 512;  // bytes shown of a line

QString ShownFolderText(const std::string& folder) {
  if (folder.size() <= kLongestShownFolder) return QString::fromStdString(folder);
  // Cut where no UTF-8 character is split.
  std::size_t cut = kLongestShownFolder;
  while (cut > 0 && (static_cast<unsigned char>(folder[cut]) & 0xC0) == 0x80) --cut;
  return QString::fromStdString(folder.substr(0, cut)) + QChar(0x2026);
}

}  // namespace

// The controller keeps the list in the queue's order; the rows show it in that order.
void MainWindow::FillFolderList(const std::vector<std::string>& folders) {
  FolderList->clear();
  for (const std::string& folder : folders) {
    auto* item = new QListWidgetItem(ShownFolderText(folder));
    // The folder's name as its bytes: the text shown cannot hold a name that is no UTF-8,
    // and the folder would not be found under the text.
    item->setData(Qt::UserRole, QByteArray::fromStdString(folder));
    FolderList->addItem(item);
  }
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
  if (!chosen.isEmpty()) lastChosenFolder_ = chosen;
  controller_.AddFolder(chosen.toStdString());
  if (setup_.firstRun) {
    // Without a storage folder a scan finds files that cannot be copied anywhere.
    const QString scan = "\"" + ScanButton->text() + "\" to scan this folder for files";
    Tray.ShowBalloon("Folder added",
                     controller_.StorageFolderChosen()
                         ? "Press " + scan
                         : "Choose a storage folder with the \"...\" button, then press " + scan,
                     TrayIcon::BalloonKind::Information);
  }
}

void MainWindow::OnRemoveFolders() {
  std::vector<std::string> selected;
  for (int row = 0; row < FolderList->count(); ++row) {
    if (FolderList->item(row)->isSelected()) selected.push_back(FolderListLine(FolderList->item(row)));
  }
  controller_.RemoveFolders(selected);
}

void MainWindow::OnSaveList() {
  if (setup_.prompter == nullptr) return;
  const QString chosen = setup_.prompter->ChooseSaveFile(this, "Save folder list", "txt");
  if (!chosen.isEmpty()) controller_.SaveFolderListAs(chosen.toStdString());
}

void MainWindow::OnOpenList() {
  const QString chosen = setup_.prompter != nullptr ? setup_.prompter->ChooseOpenFile(this) : QString();
  if (!chosen.isEmpty()) controller_.OpenFolderList(chosen.toStdString());
  SaveSettings();
}

}  // namespace replivo
