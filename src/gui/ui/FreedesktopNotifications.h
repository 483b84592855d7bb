#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

#include "ui/NotificationService.h"

namespace replivo {

// Notices through the desktop's notification daemon (org.freedesktop.Notifications on the
// session bus), under the program's name and icon. A warning asks to stay until the user
// acts on it (no timeout, critical urgency); a click on the notice (its "default" action)
// comes back as Clicked.
class FreedesktopNotifications : public NotificationService {
  Q_OBJECT

 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kInterface = "org.freedesktop.Notifications";

  explicit FreedesktopNotifications(QDBusConnection bus);

  bool Reachable() override;
  void Show(const Notice& notice) override;
  void Withdraw() override;

 signals:
  // The daemon has taken a notice and shows it.
  void Shown();

 private slots:
  void OnActionInvoked(uint id, const QString& action);
  void OnClosed(uint id, uint reason);

 private:
  void Send(const Notice& notice);
  void OnSent(uint id);
  void Close(uint id);

  QDBusConnection bus_;
  // The daemon's number for the notice shown now; 0 when none is.
  uint shownId_ = 0;
  // Until the daemon has answered with a notice's number, the next notice waits for it, so
  // that it can take that notice's place instead of appearing beside it.
  bool sending_ = false;
  std::optional<Notice> waiting_;
  bool withdrawWhenSent_ = false;
};

}  // namespace replivo
