#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/StoredSettings.h"
#include "platform/Autostart.h"
#include "storage/SettingsStore.h"
#include "ui/Form1.h"

namespace replivo {
namespace {

constexpr const char* kSection = StoredSettings::kSection;
constexpr const char* kAutostartName = "Replivo";

// Show states in the numbering the settings file has always used.
constexpr std::int64_t kShowNormal = 1;
constexpr std::int64_t kShowMinimized = 2;
constexpr std::int64_t kShowMaximized = 3;
// Placement flag: a minimized window goes back to maximized.
constexpr std::int64_t kRestoreToMaximized = 2;

// Runs a check box's handler after a mouse button pressed on it is released, over the box
// or elsewhere. The box handles the release first, so a release over it has already
// changed its state. Keys never reach the handler.
class CheckBoxReleases : public QObject {
 public:
  CheckBoxReleases(TForm1* window, std::map<QObject*, void (TForm1::*)()> handlers)
      : QObject(window), window_(window), handlers_(std::move(handlers)) {
    for (const auto& [box, handler] : handlers_) box->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto found = handlers_.find(watched);
    if (found == handlers_.end()) return false;
    const auto handler = found->second;
    QMetaObject::invokeMethod(
        window_, [window = window_, handler] { window->Guarded([&] { (window->*handler)(); }); },
        Qt::QueuedConnection);
    return false;
  }

 private:
  TForm1* window_;
  std::map<QObject*, void (TForm1::*)()> handlers_;
};

QString ScreenSuffix() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen != nullptr ? screen->size() : QSize();
  return QString("(%1x%2)").arg(size.width()).arg(size.height());
}

std::int64_t CurrentPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? std::lround(screen->logicalDotsPerInch()) : 96;
}

QString FourNumbers(int a, int b, int c, int d) { return QString("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d); }

// The words of a position value, split at commas and blanks.
QStringList PositionWords(const std::string& value) {
  static const QRegularExpression separators("[, ]");
  return QString::fromStdString(value).split(separators, Qt::SkipEmptyParts);
}

int WordOr(const QStringList& words, int index, int fallback) {
  if (index >= words.size()) return fallback;
  bool ok = false;
  const int number = words[index].toInt(&ok);
  return ok ? number : fallback;
}

}  // namespace

void TForm1::ConnectSettingsHandlers() {
  ConnectHandler(StorageDir, &QLineEdit::textChanged, &TForm1::StorageDirChange);
  // A choice the user makes, not one the program sets.
  ConnectHandler(SensBox, &QComboBox::activated, &TForm1::SensBoxSelect);
  ConnectHandler(SpeedButton4, &QToolButton::clicked, &TForm1::SpeedButton4Click);
  ConnectHandler(SpeedButton3, &QToolButton::clicked, &TForm1::SpeedButton3Click);
  ConnectHandler(SpeedButton6, &QToolButton::clicked, &TForm1::SpeedButton6Click);
  ConnectHandler(SpeedButton7, &QToolButton::clicked, &TForm1::SpeedButton7Click);
  checkBoxReleases_ = new CheckBoxReleases(this, {{cbAutoClone, &TForm1::cbAutoCloneMouseUp},
                                                  {cbCO, &TForm1::cbCOMouseUp},
                                                  {cbSA, &TForm1::cbSAMouseUp},
                                                  {cbMini, &TForm1::cbMiniMouseUp},
                                                  {cbAutoStart, &TForm1::cbAutoStartMouseUp}});
}

void TForm1::SaveSettings() {
  if (setup_.store == nullptr) return;
  SettingsStore& store = *setup_.store;
  savedSinceRestore_ = true;

  const Qt::WindowStates states = windowState();
  std::int64_t showCmd = kShowNormal;
  if (states & Qt::WindowMinimized) showCmd = kShowMinimized;
  else if (states & Qt::WindowMaximized) showCmd = kShowMaximized;
  const std::int64_t flags = (states & Qt::WindowMinimized) && (states & Qt::WindowMaximized) ? kRestoreToMaximized : 0;
  // The rectangle the window has when it is neither minimized nor maximized; the right and
  // bottom edges lie just outside it.
  const QRect normal =
      (states & (Qt::WindowMinimized | Qt::WindowMaximized)) && normalGeometry().isValid() ? normalGeometry() : frameGeometry();
  const std::string suffix = ScreenSuffix().toStdString();
  // The window system here keeps no maximized position of its own.
  const std::string minMaxPos = FourNumbers(minimizedPosition_.x(), minimizedPosition_.y(), -1, -1).toStdString();
  const std::string normPos =
      FourNumbers(normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()).toStdString();

  store.WriteInteger(kSection, "FormVersion", 0);
  store.WriteInteger(kSection, "ShowCmd", showCmd);
  store.WriteInteger(kSection, "Flags", flags);
  store.WriteInteger(kSection, "PixelsPerInch", CurrentPixelsPerInch());
  store.WriteText(kSection, "MinMaxPos" + suffix, minMaxPos);
  store.WriteText(kSection, "MinMaxPos", minMaxPos);
  store.WriteText(kSection, "NormPos" + suffix, normPos);
  store.WriteText(kSection, "NormPos", normPos);

  store.WriteFlag(kSection, "cbMini_Checked", cbMini->isChecked());
  store.WriteFlag(kSection, "LOG_Visible", LOG->isVisibleTo(this));
  store.WriteFlag(kSection, "cbAutoClone_Checked", cbAutoClone->isChecked());
  store.WriteFlag(kSection, "cbCO_Checked", cbCO->isChecked());
  store.WriteFlag(kSection, "cbSA_Checked", cbSA->isChecked());
  store.WriteText(kSection, "StorageDir_Text", StorageDir->text().toStdString());
}

void TForm1::RestoreSettings() {
  if (setup_.store == nullptr) return;
  const SettingsStore& store = *setup_.store;
  savedSinceRestore_ = false;
  // Setting the storage folder's text is no change of the user's to be saved.
  restoring_ = true;
  struct EndRestoring {
    bool& flag;
    ~EndRestoring() { flag = false; }
  } endRestoring{restoring_};

  if (store.ReadInteger(kSection, "FormVersion", 0) < 0) return;

  // Position: the top-left corner only; the window keeps its size.
  store.ReadInteger(kSection, "Flags", 0);
  const std::string suffix = ScreenSuffix().toStdString();
  auto positionText = [&](const std::string& base) {
    std::optional<std::string> text = store.ReadText(kSection, base + suffix);
    return text ? text : store.ReadText(kSection, base);
  };
  const std::optional<std::string> minMaxPos = positionText("MinMaxPos");
  const std::optional<std::string> normPos = positionText("NormPos");
  const std::int64_t pixelsPerInch = CurrentPixelsPerInch();
  const bool sameResolution = store.ReadInteger(kSection, "PixelsPerInch", pixelsPerInch) == pixelsPerInch;
  if ((minMaxPos || normPos) && sameResolution) {
    const QStringList minMaxWords = PositionWords(minMaxPos.value_or(""));
    minimizedPosition_ = QPoint(WordOr(minMaxWords, 0, 0), WordOr(minMaxWords, 1, 0));
    const QStringList normWords = PositionWords(normPos.value_or(""));
    move(WordOr(normWords, 0, x()), WordOr(normWords, 1, y()));
  }

  const std::int64_t showCmd = store.ReadInteger(kSection, "ShowCmd", 0);
  if (showCmd == 2 || showCmd == 6 || showCmd == 7) {
    // Shown first, then minimized, which sends the window on to the tray.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    QMetaObject::invokeMethod(this, [this] { setWindowState(windowState() | Qt::WindowMinimized); },
                              Qt::QueuedConnection);
  } else if (showCmd == 3) {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  } else {
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  }

  // The stored options; one that cannot be read or applied keeps its value.
  auto flag = [&](const char* key, const std::function<void(bool)>& apply) {
    try {
      if (const std::optional<bool> value = store.ReadFlag(kSection, key)) apply(*value);
    } catch (const std::exception&) {
    }
  };
  flag("cbMini_Checked", [&](bool on) { cbMini->setChecked(on); });
  flag("LOG_Visible", [&](bool on) {
    LOG->setVisible(on);
    FitToContent();
  });
  flag("cbAutoClone_Checked", [&](bool on) { cbAutoClone->setChecked(on); });
  flag("cbCO_Checked", [&](bool on) { cbCO->setChecked(on); });
  flag("cbSA_Checked", [&](bool on) { cbSA->setChecked(on); });
  try {
    if (const std::optional<std::string> text = store.ReadText(kSection, "StorageDir_Text")) {
      StorageDir->setText(QString::fromStdString(*text));
    }
  } catch (const std::exception&) {
  }
  restoring_ = false;

  SaverRestorePlacement();
}

void TForm1::SaverRestorePlacement() {
  SetupMonitor();
  if (!StorageFolderExists()) {
    STAT->setText("Please select a storage directory!");
    BalloonNotice("Replivo", "Please select a storage directory!", TrayIcon::BalloonKind::Warning);
  }
  if (FolderList->count() == 0) {
    STAT->setText("Please select folders to monitor");
    BalloonNotice("Replivo", "Please select folders to monitor!", TrayIcon::BalloonKind::Information);
  }
}

void TForm1::FlushSettings() {
  if (setup_.store == nullptr) return;
  try {
    setup_.store->Save();
  } catch (const std::exception&) {
    // The file keeps its previous contents; the end of the program is no time to ask.
  }
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once per show, before the window appears; the window system's own show events
  // (after a minimize, say) are no new show.
  if (event->spontaneous()) return;
  Guarded([&] { RestoreSettings(); });
}

void TForm1::ICOMinimizeToTray() {
  // The window comes back from the tray as it was before the minimize, so that is the
  // state saved; a saved minimized state would send it straight back to the tray.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  SaveSettings();
  HideMainWindow();
  if (setup_.withWindow) ICO.Show();
}

void TForm1::StorageDirChange() {
  if (!restoring_) SaveSettings();
}

void TForm1::SensBoxSelect() {
  SetupMonitor();
  SaveSettings();
}

void TForm1::cbAutoCloneMouseUp() {
  SetupMonitor();
  SaveSettings();
}

void TForm1::cbCOMouseUp() { SaveSettings(); }
void TForm1::cbSAMouseUp() { SaveSettings(); }
void TForm1::cbMiniMouseUp() { SaveSettings(); }

void TForm1::cbAutoStartMouseUp() {
  // The entry is the only record of this choice. A failure leaves the box as the user set
  // it; the next start shows whether the entry exists.
  try {
    if (cbAutoStart->isChecked()) {
      platform::WriteRunValue(kAutostartName, QCoreApplication::applicationFilePath().toStdString());
    } else {
      platform::DeleteRunValue(kAutostartName);
    }
  } catch (const std::exception& failure) {
    AppendLog(QString::fromStdString(failure.what()));
  }
}

}  // namespace replivo
