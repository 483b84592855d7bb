#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include "app/UserSettings.h"
#include "ui/Prompter.h"

namespace replivo {

class BackupCheckPanel;
class ExcludedCopiesOffer;
class ExclusionListPanel;

// The "Exclusions..." dialog: the list of exclusions with its commands, and the question
// whether a path would be backed up. Each change goes through the settings, which write the
// list and put it in force at once; a list that cannot be written is shown with the file's
// path and the system's reason, and stays as it was. After each change the offer looks for
// stored copies of what is now excluded. Not modal: the main window goes on meanwhile.
class ExclusionsDialog : public QDialog {
  Q_OBJECT

 public:
  // The settings, the offer and the prompter outlive the dialog.
  ExclusionsDialog(UserSettings& settings, ExcludedCopiesOffer& offer, Prompter* prompter, QWidget* parent = nullptr);

  // Puts a changed list in force; false, with the failure shown, when it could not be
  // written. For the dialog's commands and for a line added elsewhere ("Exclude...").
  bool ChangeList(std::vector<std::string> lines, QWidget* failureParent);

  ExclusionListPanel& List() { return *list_; }
  BackupCheckPanel& Check() { return *check_; }
  // What the last change or removal said; empty while nothing did.
  QString StatusText() const { return statusLine_->text(); }

 private:
  // Grows the dialog when its wrapped texts need more room than it has.
  void FitHeight();
  int LeastHeight(int width) const;
  // A failure, or what a removal did, on the status line.
  void Say(const QString& text);
  void ShowList();
  void Answer(const QString& path);
  void OnAdd(const std::string& line);
  void OnRemove(const std::vector<std::size_t>& indexes);

  UserSettings& settings_;
  ExcludedCopiesOffer& offer_;
  Prompter* prompter_;
  ExclusionListPanel* list_;
  BackupCheckPanel* check_;
  QLabel* statusLine_;
};

}  // namespace replivo
