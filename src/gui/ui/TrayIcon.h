#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>
#include <vector>

#include "ui/NotificationService.h"

class QMenu;

namespace replivo {

// The program's icon in the desktop's tray: an icon list cycled every 100 ms, a tooltip,
// one balloon at a time, and click events told apart from double clicks. It keeps its
// state where the desktop has no tray (offscreen tests read it from there). Balloons go
// to the session's notification service where there is one, else to the tray.
class TrayIcon : public QObject {
  Q_OBJECT

 public:
  enum class BalloonKind { Information, Warning };
  static constexpr int kTooltipLimit = 127;
  static constexpr int kBalloonTitleLimit = 63;
  static constexpr int kBalloonTextLimit = 255;
  static constexpr int kBalloonMilliseconds = 10000;

  explicit TrayIcon(QObject* owner = nullptr);
  ~TrayIcon() override;

  // In place of the session's notification service (none: balloons go to the tray).
  void UseNotificationService(std::unique_ptr<NotificationService> service);

  void SetContextMenu(QMenu* menu);
  void Show();
  void Hide();

  // Shows frame 0 of the list at once.
  void SetIconList(std::vector<QIcon> icons);
  void SetCycling(bool on);
  // Shows the warning sign in place of the icon until it is turned off.
  void SetWarning(bool on);
  bool Warning() const { return warning_; }
  void SetTooltip(const QString& text);
  void ShowBalloon(const QString& title, const QString& text, BalloonKind kind);
  void HideBalloon();

  const std::vector<QIcon>& IconList() const { return icons_; }
  // The icon the tray shows now.
  QIcon CurrentIcon() const { return icon_.icon(); }
  int Frame() const { return frame_; }
  bool Cycling() const { return cycleTimer_.isActive(); }
  bool Shown() const { return icon_.isVisible(); }
  QString Tooltip() const { return tooltip_; }
  bool BalloonShown() const { return balloonShown_; }
  QString BalloonTitle() const { return balloonTitle_; }
  QString BalloonText() const { return balloonText_; }
  BalloonKind BalloonIcon() const { return balloonKind_; }

 signals:
  // A single click, told once the double-click time has passed without a second one.
  void Clicked();
  void DoubleClicked();
  void BalloonClicked();

 private:
  void ShowFrame(int frame);
  // Hands the balloon to the notification service, when the session has one now.
  bool DeliverNotification();
  // Hands the balloon to the desktop once the icon has its place in the tray.
  void DeliverBalloon();
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  QSystemTrayIcon icon_;
  std::unique_ptr<NotificationService> notifications_;
  std::vector<QIcon> icons_;
  int frame_ = 0;
  bool warning_ = false;
  QTimer cycleTimer_;
  QTimer singleClickTimer_;
  QString tooltip_;
  bool balloonShown_ = false;
  QString balloonTitle_;
  QString balloonText_;
  BalloonKind balloonKind_ = BalloonKind::Information;
  QTimer balloonTimer_;
  // Just after start the tray has not yet placed the icon, and a balloon shown then points
  // at the screen's corner: it waits a little for the icon's place.
  QTimer placeWaitTimer_;
  int placeWaits_ = 0;
};

}  // namespace replivo
