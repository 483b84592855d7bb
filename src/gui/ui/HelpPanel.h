#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>

class QToolButton;
class QVBoxLayout;

namespace replivo {

// A white panel of help over the window's picture: headings in bold, each with its text
// wrapped below it, and a "Close" link along the bottom that hides the panel.
class HelpPanel : public QFrame {
 public:
  // The help with the sensitivity box: what each of its levels watches.
  static HelpPanel* SensitivityHelp(QWidget* parent);
  // The quick tips a first run offers.
  static HelpPanel* QuickTips(QWidget* parent);

  // Shown at `topLeft`, or higher where its wrapped lines would reach below `bottom`.
  void ShowWithin(QPoint topLeft, int bottom);
  // Shown where it is, over the window's other parts, with the keyboard on its "Close".
  void Show();

 private:
  // The name for the style sheet and the tests; the title for screen readers.
  HelpPanel(const QString& name, const QString& title, const QRect& place, QWidget* parent);
  void AddSection(const QString& heading, const QString& text);
  void AddPicture(const QPixmap& picture);
  void AddCloseLink();

  QVBoxLayout* layout_;
  QToolButton* closeLink_ = nullptr;
};

}  // namespace replivo
