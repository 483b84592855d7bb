#include <string>
#include <vector>

#include "engine/ListFile.h"
#include "platform/PathIdentity.h"
#include "ui/Form1.h"

namespace replivo {
namespace {

std::vector<std::string> LinesOf(const QListWidget* list) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list->count()));
  for (int row = 0; row < list->count(); ++row) lines.push_back(list->item(row)->text().toStdString());
  return lines;
}

bool Listed(const QListWidget* list, const std::string& path) {
  for (int row = 0; row < list->count(); ++row) {
    if (platform::SamePath(list->item(row)->text().toStdString(), path)) return true;
  }
  return false;
}

}  // namespace

// A failing list file ends each command at that step (the window's error path logs it):
// the list keeps what the command did to it, and the monitor is left as it was.

void TForm1::SpeedButton4Click() {
  const QString chosen = setup_.prompter != nullptr ? setup_.prompter->ChooseFolder(this, lastChosenFolder_) : QString();
  if (!chosen.isEmpty()) {
    lastChosenFolder_ = chosen;
    if (!Listed(FolderList, chosen.toStdString())) FolderList->addItem(chosen);
  }
  SaveListFile(LinesOf(FolderList), state_.FolderListPath);
  SetupMonitor();
  if (setup_.firstRun) {
    BalloonNotice("Folder added", "Press \"Scan\" to scan this folder for files", TrayIcon::BalloonKind::Information);
  }
}

void TForm1::SpeedButton3Click() {
  for (int row = FolderList->count() - 1; row >= 0; --row) {
    if (FolderList->item(row)->isSelected()) delete FolderList->takeItem(row);
  }
  SaveListFile(LinesOf(FolderList), state_.FolderListPath);
  SetupMonitor();
}

void TForm1::SpeedButton6Click() {
  if (setup_.prompter == nullptr) return;
  const QString chosen = setup_.prompter->ChooseSaveFile(this, "Save folder list", "txt");
  if (!chosen.isEmpty()) SaveListFile(LinesOf(FolderList), chosen.toStdString());
}

void TForm1::SpeedButton7Click() {
  const QString chosen = setup_.prompter != nullptr ? setup_.prompter->ChooseOpenFile(this) : QString();
  if (!chosen.isEmpty()) {
    std::vector<std::string> folders;
    LoadListFile(folders, chosen.toStdString());
    FolderList->clear();
    for (const std::string& folder : folders) FolderList->addItem(QString::fromStdString(folder));
  }
  // The watched folders and "folders.dat" follow the opened list only at the next set-up
  // and the next add or remove.
  SaveSettings();
}

}  // namespace replivo
