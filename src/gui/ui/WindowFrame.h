#pragma once

#include <QLabel>
#include <QObject>
#include <QString>
#include <QWidget>

#include <vector>

namespace replivo {

// What stands in for the frame and title bar that a borderless window lacks: the designed
// background picture, which moves the window when it is pressed, the product's link in the
// header, the minimize and close buttons, and the style of the buttons over the picture.
class WindowFrame : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kProductWebSite = "https://replivo.org";

  // Lies behind everything the window builds after it, which it styles.
  WindowFrame(QWidget& window, QSize pictureSize);

  // A part of the window with nothing of its own between its controls: there too the
  // background shows, and a press moves the window.
  void ShowsBackground(QWidget* part) { openParts_.push_back(part); }
  // The link and the two buttons of the header come after every other control of the
  // window, as a title bar's would: Tab starts at the window's work. Called once the
  // window has built its controls.
  void PutHeaderLastInTabOrder();

 signals:
  void MinimizeAsked();
  void CloseAsked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  QLabel* background_;
  std::vector<const QWidget*> openParts_;
  std::vector<QWidget*> headerControls_;  // the web site's link, minimize, close
};

}  // namespace replivo
