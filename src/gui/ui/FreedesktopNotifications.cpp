#include "ui/FreedesktopNotifications.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

#include "engine/StatusTexts.h"

namespace replivo {
namespace {

// The name the desktop knows the program by: its icon in the theme and its desktop entry.
constexpr const char* kIconName = "replivo";
constexpr const char* kDesktopEntry = "replivo";
constexpr const char* kClickAction = "default";
// Shown only by daemons that show the click as a button of its own.
constexpr const char* kClickLabel = "OK";
constexpr uchar kNormalUrgency = 1;
constexpr uchar kCriticalUrgency = 2;
constexpr int kNeverExpires = 0;
constexpr int kPicturePixels = 64;

// The notice's picture as the "image-data" hint carries it: the daemon shows it even where
// the program's icon is not installed in the icon theme.
struct RawPicture {
  QImage image;
};

QDBusArgument& operator<<(QDBusArgument& argument, const RawPicture& picture) {
  const QImage image = picture.image.convertToFormat(QImage::Format_RGBA8888);
  argument.beginStructure();
  argument << image.width() << image.height() << static_cast<int>(image.bytesPerLine()) << true << 8 << 4
           << QByteArray(reinterpret_cast<const char*>(image.constBits()), static_cast<int>(image.sizeInBytes()));
  argument.endStructure();
  return argument;
}

// Only sent, never read back; QtDBus wants both directions of a type it marshals.
const QDBusArgument& operator>>(const QDBusArgument& argument, RawPicture& picture) {
  int width = 0, height = 0, stride = 0, bits = 0, channels = 0;
  bool alpha = false;
  QByteArray data;
  argument.beginStructure();
  argument >> width >> height >> stride >> alpha >> bits >> channels >> data;
  argument.endStructure();
  picture.image = QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                         QImage::Format_RGBA8888).copy();
  return argument;
}

}  // namespace
}  // namespace replivo

Q_DECLARE_METATYPE(replivo::RawPicture)

namespace replivo {

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus) : bus_(std::move(bus)) {
  qDBusRegisterMetaType<RawPicture>();
  bus_.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(OnActionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(OnClosed(uint, uint)));
}

bool FreedesktopNotifications::Reachable() {
  if (!bus_.isConnected() || bus_.interface() == nullptr) return false;
  if (bus_.interface()->isServiceRegistered(kService)) return true;
  // A daemon the bus starts at the first notice.
  const QDBusReply<QStringList> activatable = bus_.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kService);
}

void FreedesktopNotifications::Show(const Notice& notice) {
  withdrawWhenSent_ = false;
  if (sending_) {
    waiting_ = notice;
    return;
  }
  Send(notice);
}

void FreedesktopNotifications::Send(const Notice& notice) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
  QVariantMap hints;
  hints["urgency"] = QVariant::fromValue(notice.warning ? kCriticalUrgency : kNormalUrgency);
  hints["desktop-entry"] = QString(kDesktopEntry);
  if (!notice.picture.isNull()) {
    hints["image-data"] = QVariant::fromValue(RawPicture{notice.picture.scaled(
        kPicturePixels, kPicturePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)});
  }
  call << QString(texts::kProgramName) << shownId_ << QString(kIconName) << notice.title << notice.text
       << QStringList{kClickAction, kClickLabel} << hints << (notice.warning ? kNeverExpires : notice.milliseconds);
  sending_ = true;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    sending_ = false;
    const QDBusPendingReply<uint> reply = *finished;
    if (reply.isError()) {
      waiting_.reset();
      emit Refused();
      return;
    }
    OnSent(reply.value());
  });
}

void FreedesktopNotifications::OnSent(uint id) {
  shownId_ = id;
  if (withdrawWhenSent_) {
    withdrawWhenSent_ = false;
    Close(id);
    return;
  }
  emit Shown();
  if (waiting_) {
    const Notice next = *waiting_;
    waiting_.reset();
    Send(next);
  }
}

void FreedesktopNotifications::Withdraw() {
  waiting_.reset();
  if (sending_) {
    withdrawWhenSent_ = true;
    return;
  }
  if (shownId_ != 0) Close(shownId_);
}

void FreedesktopNotifications::Close(uint id) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "CloseNotification");
  call << id;
  bus_.asyncCall(call);
  shownId_ = 0;
}

// The daemon tells every program of every notice's actions: only ours count.
void FreedesktopNotifications::OnActionInvoked(uint id, const QString& action) {
  if (id == 0 || id != shownId_ || action != kClickAction) return;
  emit Clicked();
}

void FreedesktopNotifications::OnClosed(uint id, uint) {
  if (id == shownId_) shownId_ = 0;
}

}  // namespace replivo
