#include <string>
#include <vector>

#include "engine/ListFile.h"
#include "platform/PathIdentity.h"
#include "ui/Form1.h"

namespace replivo {
namespace {

bool Listed(const std::vector<std::string>& lines, const std::string& path) {
  for (const std::string& line : lines) {
    if (platform::SamePath(line, path)) return true;
  }
  return false;
}

}  // namespace

void TForm1::AddFolderListLine(const std::string& folder) {
  auto* item = new QListWidgetItem(QString::fromStdString(folder));
  item->setData(Qt::UserRole, QByteArray::fromStdString(folder));
  FolderList->addItem(item);
}

// Sorted once at the end: a list that sorts itself moves every later row at each
// addition, which takes many minutes for a folder list file of a few hundred thousand lines.
void TForm1::FillFolderList(const std::vector<std::string>& folders) {
  FolderList->setSortingEnabled(false);
  FolderList->clear();
  for (const std::string& folder : folders) AddFolderListLine(folder);
  FolderList->sortItems(Qt::AscendingOrder);
  FolderList->setSortingEnabled(true);
}

std::string TForm1::FolderListLine(const QListWidgetItem* item) {
  const QVariant bytes = item->data(Qt::UserRole);
  return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text().toStdString();
}

// A failing list file ends each command at that step (the window's error path logs it):
// the list keeps what the command did to it, and the monitor is left as it was.

void TForm1::SpeedButton4Click() {
  const QString chosen = setup_.prompter != nullptr ? setup_.prompter->ChooseFolder(this, lastChosenFolder_) : QString();
  if (!chosen.isEmpty()) {
    lastChosenFolder_ = chosen;
    if (!Listed(FolderListLines(), chosen.toStdString())) AddFolderListLine(chosen.toStdString());
  }
  SaveListFile(FolderListLines(), state_.FolderListPath);
  SetupMonitor();
  if (setup_.firstRun) {
    BalloonNotice("Folder added", "Press \"Scan\" to scan this folder for files", TrayIcon::BalloonKind::Information);
  }
}

void TForm1::SpeedButton3Click() {
  for (int row = FolderList->count() - 1; row >= 0; --row) {
    if (FolderList->item(row)->isSelected()) delete FolderList->takeItem(row);
  }
  SaveListFile(FolderListLines(), state_.FolderListPath);
  SetupMonitor();
}

void TForm1::SpeedButton6Click() {
  if (setup_.prompter == nullptr) return;
  const QString chosen = setup_.prompter->ChooseSaveFile(this, "Save folder list", "txt");
  if (!chosen.isEmpty()) SaveListFile(FolderListLines(), chosen.toStdString());
}

void TForm1::SpeedButton7Click() {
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
