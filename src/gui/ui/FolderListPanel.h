#pragma once

#include <QListWidget>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "ui/Prompter.h"

namespace replivo {

// The watched folders' card: the list, in the controller's order, and above it the
// commands that add, remove, save and open folders. The dialogs are asked here; what the
// commands do is the controller's.
class FolderListPanel : public QWidget {
  Q_OBJECT

 public:
  FolderListPanel(Prompter* prompter, QWidget* parent = nullptr);

  void ShowFolders(const std::vector<std::string>& folders);
  // What Delete in the list asks before it removes the selected folders.
  static QString RemoveQuestion(const std::vector<std::string>& folders);

 signals:
  // The folder chosen to add; empty when the dialog was cancelled.
  void AddChosen(const QString& folder);
  // The selected folders, as their names' bytes.
  void RemoveAsked(const std::vector<std::string>& folders);
  // The file chosen to save the list to.
  void SaveChosen(const QString& file);
  // The list file chosen to open; empty when the dialog was cancelled.
  void OpenChosen(const QString& file);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildButtons();
  void BuildList();
  void OnAdd();
  void OnSave();
  void OnOpen();
  void AskToRemoveSelected();
  std::vector<std::string> SelectedFolders() const;

  Prompter* prompter_;
  QListWidget* list_;
  QString lastChosenFolder_;  // where the folder dialog starts
};

}  // namespace replivo
