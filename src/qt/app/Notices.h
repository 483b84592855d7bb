#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "engine/LogBuffer.h"

namespace replivo {

enum class NoticeKind { Information, Warning };

// Where the controller's parts tell the user something: the activity log (and so standard
// error), the status line and the tray's balloon. Front ends take the signals.
class Notices : public QObject {
  Q_OBJECT

 public:
  explicit Notices(LogBuffer& log) : log_(log) {}

  void Log(const std::string& line) { log_.Log(line); }
  void ShowStatus(const std::string& text) { emit StatusChanged(QString::fromStdString(text)); }
  // A balloon, with the program's name for its title.
  void ShowBalloon(const QString& text, NoticeKind kind);
  // A warning shown on the status line and in a balloon (either may be empty) is also
  // logged, once each time it is raised.
  void Warn(const std::string& status, const std::string& balloon, NoticeKind kind);

 signals:
  void StatusChanged(const QString& text);
  void Notice(const QString& title, const QString& text, replivo::NoticeKind kind);

 private:
  LogBuffer& log_;
};

}  // namespace replivo

Q_DECLARE_METATYPE(replivo::NoticeKind)
