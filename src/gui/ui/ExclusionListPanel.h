#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <string>
#include <vector>

namespace replivo {

// The list of exclusions as the file holds it, one line a row (blank lines and comments
// as they are, greyed, since they take no part), with a box to type a new line and the
// commands that add it, remove the selected lines and put the defaults back. It shows the
// lines it is given and reports the user's wishes; changing the list is the dialog's.
class ExclusionListPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ExclusionListPanel(QWidget* parent = nullptr);

  void ShowLines(const std::vector<std::string>& lines);
  // Points at the line that decided an answer.
  void ShowDecidingLine(std::size_t index);
  // The line typed was added: the box is ready for the next.
  void ClearTypedLine();

 signals:
  // The user finished a line: Enter in the box, or the Add button.
  void AddAsked(const std::string& line);
  // The indexes of the selected lines, in order.
  void RemoveAsked(const std::vector<std::size_t>& indexes);
  void RestoreDefaultsAsked();

 private:
  void OnAdd();
  void UpdateButtons();

  QListWidget* list_;
  QLineEdit* lineBox_;
  QPushButton* addButton_;
  QPushButton* removeButton_;
  QPushButton* defaultsButton_;
};

}  // namespace replivo
