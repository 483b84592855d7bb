#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace replivo {

// How a second start reaches the running copy: the running copy listens on a local
// socket in the user's runtime folder; a second start connects and asks it to show its
// window.
class InstanceChannel : public QObject {
  Q_OBJECT

 public:
  explicit InstanceChannel(QString path, QObject* owner = nullptr);
  // For the running copy; a socket left by a copy that crashed is replaced.
  bool Listen();
  // For a second start: true when the running copy was reached.
  static bool AskToShow(const QString& path);

 signals:
  void ShowRequested();

 private:
  QString path_;
  QLocalServer server_;
};

}  // namespace replivo
