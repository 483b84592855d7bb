#include "ui/FreedesktopNotifications.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDBusMessage>
#include <QSignalSpy>

#include <memory>

#include "NotificationDaemon.h"
#include "WindowTestSupport.h"
#include "ui/TrayIcon.h"

namespace replivo {
namespace {

using testing::NotificationDaemon;
using testing::PumpUntil;

// The tray's balloons through a real notification daemon on a bus of the test's own.
class FreedesktopNotificationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    const std::string why = daemon.StartBus();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  void StartDunst() {
    const std::string why = daemon.StartDunst();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  // A tray icon whose balloons go to the private bus.
  std::unique_ptr<TrayIcon> TrayOnTheBus() {
    auto tray = std::make_unique<TrayIcon>();
    tray->UseNotificationService(std::make_unique<FreedesktopNotifications>(daemon.Bus()));
    return tray;
  }

  NotificationDaemon daemon;
};

TEST_F(FreedesktopNotificationsTest, ABusWithoutADaemonIsNoService) {
  FreedesktopNotifications notifications(daemon.Bus());
  EXPECT_FALSE(notifications.Reachable());
  StartDunst();
  EXPECT_TRUE(notifications.Reachable());
}

// An information goes away by itself; a warning stays until the user acts on it.
TEST_F(FreedesktopNotificationsTest, BalloonsReachTheDaemonUnderTheProgramsName) {
  StartDunst();
  const struct {
    const char* name;
    TrayIcon::BalloonKind kind;
    qlonglong timeoutMicroseconds;
  } cases[] = {
      {"information", TrayIcon::BalloonKind::Information, TrayIcon::kBalloonMilliseconds * 1000LL},
      {"warning", TrayIcon::BalloonKind::Warning, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tray = TrayOnTheBus();
    tray->ShowBalloon("Replivo", QString("A ") + c.name, c.kind);
    ASSERT_TRUE(PumpUntil([&] { return daemon.Displayed() == 1; }));
    const std::vector<QVariantMap> history = daemon.CloseAllAndReadHistory();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front().value("appname").toString(), "Replivo");
    EXPECT_EQ(history.front().value("summary").toString(), "Replivo");
    EXPECT_EQ(history.front().value("body").toString(), QString("A ") + c.name);
    EXPECT_EQ(history.front().value("timeout").toLongLong(), c.timeoutMicroseconds);
  }
}

// One balloon at a time, as in the tray: the next one takes the place of the one shown,
// also when it comes before the daemon has answered for the first.
TEST_F(FreedesktopNotificationsTest, TheNextBalloonTakesThePlaceOfTheShownOne) {
  StartDunst();
  auto tray = std::make_unique<TrayIcon>();
  auto service = std::make_unique<FreedesktopNotifications>(daemon.Bus());
  QSignalSpy shown(service.get(), &FreedesktopNotifications::Shown);
  tray->UseNotificationService(std::move(service));
  tray->ShowBalloon("Replivo", "First", TrayIcon::BalloonKind::Warning);
  tray->ShowBalloon("Replivo", "Second", TrayIcon::BalloonKind::Warning);
  ASSERT_TRUE(PumpUntil([&] { return shown.size() == 2; }));
  const std::vector<QVariantMap> history = daemon.CloseAllAndReadHistory();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history.front().value("body").toString(), "Second");
}

// A warning stays until it is acted on: the window hides the balloon once it was.
TEST_F(FreedesktopNotificationsTest, HidingTheBalloonTakesTheNoticeAway) {
  StartDunst();
  auto tray = TrayOnTheBus();
  tray->ShowBalloon("Replivo", "Storage folder not found", TrayIcon::BalloonKind::Warning);
  ASSERT_TRUE(PumpUntil([&] { return daemon.Displayed() == 1; }));
  tray->HideBalloon();
  EXPECT_TRUE(PumpUntil([&] { return daemon.Displayed() == 0; }));
}

// A click on our notice does what a click on the balloon does; a click on another
// program's notice is none of ours.
TEST_F(FreedesktopNotificationsTest, AClickOnTheNoticeIsABalloonClick) {
  StartDunst();
  auto tray = TrayOnTheBus();
  QSignalSpy clicks(tray.get(), &TrayIcon::BalloonClicked);
  // Every action the daemon tells of, ours or not, triggers this one: once it has seen
  // both, the tray has heard of both too (the bus delivers them in order).
  QAction told;
  QSignalSpy actions(&told, &QAction::triggered);
  ASSERT_TRUE(daemon.Bus().connect(NotificationDaemon::kService, NotificationDaemon::kPath,
                                   FreedesktopNotifications::kInterface, "ActionInvoked", &told, SLOT(trigger())));

  QDBusMessage other = QDBusMessage::createMethodCall(NotificationDaemon::kService, NotificationDaemon::kPath,
                                                      FreedesktopNotifications::kInterface, "Notify");
  other << QString("Another program") << 0u << QString() << QString("Theirs") << QString("Not ours")
        << QStringList{"default", "Open"} << QVariantMap() << 0;
  ASSERT_EQ(daemon.Bus().call(other).type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(PumpUntil([&] { return daemon.Displayed() == 1; }));
  ASSERT_TRUE(daemon.ClickFirstShown());
  // The daemon tells of an action and leaves the notice shown.
  daemon.CloseAllAndReadHistory();

  tray->ShowBalloon("Replivo", "Click to start copying", TrayIcon::BalloonKind::Information);
  ASSERT_TRUE(PumpUntil([&] { return daemon.Displayed() == 1; }));
  ASSERT_TRUE(daemon.ClickFirstShown());
  ASSERT_TRUE(PumpUntil([&] { return actions.size() == 2 && clicks.size() > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks.size(), 1);
}

}  // namespace
}  // namespace replivo
