#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QToolButton;

namespace replivo {

// Over the queue card once folders and a storage folder have been chosen for the first
// time: what happens next, and the first full backup in one click, or put off. Escape puts
// it off, as it closes a dialog.
class FirstBackupPanel : public QFrame {
  Q_OBJECT

 public:
  explicit FirstBackupPanel(QWidget* parent = nullptr);

  // What it says follows real-time cloning: whether changes are copied without a click.
  static QString NextStepsText(bool realTime);
  // Shown, with the keyboard on its start button.
  void Offer(bool realTime);

 signals:
  void StartAsked();
  void LaterAsked();

 private:
  QLabel* text_;
  QPushButton* startButton_;
  QToolButton* laterLink_;
};

}  // namespace replivo
