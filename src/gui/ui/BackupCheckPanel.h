#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "ui/Prompter.h"

namespace replivo {

// The question "would this path be backed up, and what decides?": a path typed, or a file
// or folder chosen with "Browse...", and beneath it the answer the dialog gives. It asks
// once the user pauses typing, not at every key, and at once for a path chosen or entered.
class BackupCheckPanel : public QWidget {
  Q_OBJECT

 public:
  BackupCheckPanel(Prompter* prompter, QWidget* parent = nullptr);

  QString Path() const { return pathBox_->text(); }
  void ShowAnswer(const QString& answer);
  QString Answer() const { return answerLine_->text(); }
  // The path typed or chosen, as the dialog asks about it.
  void SetPath(const QString& path);

 signals:
  void Asked(const QString& path);

 private:
  void Choose(bool folder);

  Prompter* prompter_;
  QLineEdit* pathBox_;
  QToolButton* browseButton_;
  QLabel* answerLine_;
  QTimer askTimer_;
};

}  // namespace replivo
