#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

namespace replivo {

// The desktop's own place for a program's notices, where the session has one: the tray's
// balloon then goes there instead, whatever tray the desktop runs (an XEmbed tray shows
// Qt's home-made balloons otherwise). Shows one notice at a time, as the balloon does.
class NotificationService : public QObject {
  Q_OBJECT

 public:
  struct Notice {
    QString title;
    QString text;
    // A warning stays until the user acts on it, where the service allows it.
    bool warning = false;
    // How long an information is shown.
    int milliseconds = 0;
    QImage picture;
  };

  // The session's service, or none where the platform has no such thing (Windows, whose
  // tray balloon is the desktop's notification already).
  static std::unique_ptr<NotificationService> ForSession();

  // Asked at every notice: a notification daemon may start after the program does.
  virtual bool Reachable() = 0;
  // Shows the notice in place of the one shown before.
  virtual void Show(const Notice& notice) = 0;
  // Takes the shown notice away, if it is still shown.
  virtual void Withdraw() = 0;

 signals:
  // The user clicked the shown notice.
  void Clicked();
  // The service turned the notice down: it is to be shown some other way.
  void Refused();
};

}  // namespace replivo
