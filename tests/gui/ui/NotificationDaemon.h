// A real notification daemon (Debian's dunst) on a private session bus, for one test.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/PumpUntil.h"
#include "support/TempFolder.h"

namespace replivo::testing {

// A bus daemon of the test's own, with no service files, so that nothing but what the test
// starts answers on it; an X server without a screen for dunst to draw on; and dunst with
// an empty configuration, so that what it keeps of a notice is what the notice asked for.
// Everything is ended when the object goes.
class NotificationDaemon {
 public:
  static constexpr const char* kService = "org.freedesktop.Notifications";
  static constexpr const char* kPath = "/org/freedesktop/Notifications";
  static constexpr const char* kDunstInterface = "org.dunstproject.cmd0";

  ~NotificationDaemon() {
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
      (*it)->kill();
      (*it)->waitForFinished();
    }
    bus_.reset();
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
  }

  // "" when the bus runs, else why not (a reason to skip).
  std::string StartBus() {
    for (const char* tool : {"dbus-daemon", "Xvfb", "dunst"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) return std::string(tool) + " is not installed";
    }
    const QString config = QString::fromStdString(scratch_ / "bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return "cannot write " + config.toStdString();
    file.write(("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" + scratch_.path() + "</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n").c_str());
    file.close();
    QProcess& bus = Start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    address_ = ReadLine(bus);
    if (address_.isEmpty()) return "dbus-daemon gave no address: " + bus.readAllStandardError().toStdString();
    connectionName_ = "notification-daemon-test";
    bus_ = QDBusConnection::connectToBus(address_, connectionName_);
    if (!Bus().isConnected()) return "cannot connect to the private bus at " + address_.toStdString();
    return "";
  }

  // "" when dunst answers on the bus, else why not.
  std::string StartDunst() {
    QProcess& display = Start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
    const QString number = ReadLine(display);
    if (number.isEmpty()) return "Xvfb did not start: " + display.readAllStandardError().toStdString();
    const QString config = QString::fromStdString(scratch_ / "dunstrc");
    QFile(config).open(QIODevice::WriteOnly);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", ":" + number);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(scratch_.path()));
    environment.remove("WAYLAND_DISPLAY");
    QProcess& dunst = Start("dunst", {"-config", config}, environment);
    if (!PumpUntil([&] { return Bus().interface()->isServiceRegistered(kService).value() ||
                                dunst.state() == QProcess::NotRunning; }, 30000) ||
        dunst.state() == QProcess::NotRunning) {
      return "dunst did not take the notification service: " + dunst.readAllStandardError().toStdString();
    }
    return "";
  }

  QDBusConnection Bus() const { return *bus_; }

  // The notices dunst shows now.
  unsigned Displayed() const {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
    call << QString(kDunstInterface) << QString("displayedLength");
    const QDBusReply<QDBusVariant> reply = Bus().call(call);
    return reply.isValid() ? reply.value().variant().toUInt() : 0;
  }
  // Closes every shown notice, which moves it to dunst's history, and returns that history
  // (each notice's "appname", "summary", "body", "timeout" in microseconds, ...), newest first.
  std::vector<QVariantMap> CloseAllAndReadHistory() const {
    Bus().call(QDBusMessage::createMethodCall(kService, kPath, kDunstInterface, "NotificationCloseAll"));
    const QDBusMessage reply =
        Bus().call(QDBusMessage::createMethodCall(kService, kPath, kDunstInterface, "NotificationListHistory"));
    std::vector<QVariantMap> notices;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return notices;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      QVariantMap notice;
      list >> notice;
      notices.push_back(notice);
    }
    list.endArray();
    return notices;
  }
  // What a click on the first notice shown does: its "default" action.
  bool ClickFirstShown() const {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kDunstInterface, "NotificationAction");
    call << 0u;
    return Bus().call(call).type() == QDBusMessage::ReplyMessage;
  }

 private:
  QProcess& Start(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    processes_.push_back(std::make_unique<QProcess>());
    QProcess& process = *processes_.back();
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process;
  }
  // The first line the process writes, once it is ready.
  static QString ReadLine(QProcess& process) {
    PumpUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, 30000);
    return QString::fromUtf8(process.readLine()).trimmed();
  }

  TempFolder scratch_;
  std::vector<std::unique_ptr<QProcess>> processes_;
  QString address_;
  QString connectionName_;
  std::optional<QDBusConnection> bus_;
};

}  // namespace replivo::testing
