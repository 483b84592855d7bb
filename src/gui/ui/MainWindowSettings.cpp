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
#include <vector>

#include "app/StoredSettings.h"
#include "platform/Autostart.h"
#include "storage/SettingsKeys.h"
#include "storage/SettingsStore.h"
#include "ui/MainWindow.h"

namespace replivo {
namespace {

constexpr const char* kSection = keys::kSection;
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
  CheckBoxReleases(MainWindow* window, std::map<QObject*, void (MainWindow::*)()> handlers)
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
  MainWindow* window_;
  std::map<QObject*, void (MainWindow::*)()> handlers_;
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

void MainWindow::ConnectSettingsHandlers() {
  ConnectHandler(StorageFolderEdit, &QLineEdit::textChanged, &MainWindow::OnStorageFolderEdited);
  // A choice the user makes, not one the program sets.
  ConnectHandler(SensitivityBox, &QComboBox::activated, &MainWindow::OnSensitivityChosen);
  ConnectHandler(AddFolderButton, &QToolButton::clicked, &MainWindow::OnAddFolder);
  ConnectHandler(RemoveFolderButton, &QToolButton::clicked, &MainWindow::OnRemoveFolders);
  ConnectHandler(SaveListButton, &QToolButton::clicked, &MainWindow::OnSaveList);
  ConnectHandler(OpenListButton, &QToolButton::clicked, &MainWindow::OnOpenList);
  checkBoxReleases_ = new CheckBoxReleases(this, {{RealTimeBox, &MainWindow::OnRealTimeToggled},
                                                  {ChangedOnlyBox, &MainWindow::OnChangedOnlyToggled},
                                                  {ResetMarkBox, &MainWindow::OnResetMarkToggled},
                                                  {StartMinimizedBox, &MainWindow::OnStartMinimizedToggled},
                                                  {AutostartBox, &MainWindow::OnAutostartToggled}});
}

void MainWindow::SaveSettings() {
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

  store.WriteInteger(kSection, keys::kFormVersion, 0);
  store.WriteInteger(kSection, keys::kShowCommand, showCmd);
  store.WriteInteger(kSection, keys::kPlacementFlags, flags);
  store.WriteInteger(kSection, keys::kPixelsPerInch, CurrentPixelsPerInch());
  store.WriteText(kSection, std::string(keys::kMinimizedPosition) + suffix, minMaxPos);
  store.WriteText(kSection, keys::kMinimizedPosition, minMaxPos);
  store.WriteText(kSection, std::string(keys::kNormalPosition) + suffix, normPos);
  store.WriteText(kSection, keys::kNormalPosition, normPos);

  store.WriteFlag(kSection, keys::kStartMinimized, StartMinimizedBox->isChecked());
  store.WriteFlag(kSection, keys::kLogVisible, ActivityLog->isVisibleTo(this));
  store.WriteFlag(kSection, keys::kRealTime, RealTimeBox->isChecked());
  store.WriteFlag(kSection, keys::kChangedOnly, ChangedOnlyBox->isChecked());
  store.WriteFlag(kSection, keys::kResetMark, ResetMarkBox->isChecked());
  // The settings file holds the prompt for an empty box, as it always has.
  const std::string storageFolder = StorageFolderEdit->text().toStdString();
  store.WriteText(kSection, keys::kStorageFolder, storageFolder.empty() ? kStorageFolderPrompt : storageFolder);
}

void MainWindow::RestoreSettings() {
  if (setup_.store == nullptr) return;
  const SettingsStore& store = *setup_.store;
  savedSinceRestore_ = false;
  // Setting the storage folder's text is no change of the user's to be saved.
  restoring_ = true;
  struct EndRestoring {
    bool& flag;
    ~EndRestoring() { flag = false; }
  } endRestoring{restoring_};

  if (store.ReadInteger(kSection, keys::kFormVersion, 0) < 0) return;

  // Position: the top-left corner only; the window keeps its size.
  store.ReadInteger(kSection, keys::kPlacementFlags, 0);
  const std::string suffix = ScreenSuffix().toStdString();
  auto positionText = [&](const std::string& base) {
    std::optional<std::string> text = store.ReadText(kSection, base + suffix);
    return text ? text : store.ReadText(kSection, base);
  };
  const std::optional<std::string> minMaxPos = positionText(keys::kMinimizedPosition);
  const std::optional<std::string> normPos = positionText(keys::kNormalPosition);
  const std::int64_t pixelsPerInch = CurrentPixelsPerInch();
  const bool sameResolution = store.ReadInteger(kSection, keys::kPixelsPerInch, pixelsPerInch) == pixelsPerInch;
  if ((minMaxPos || normPos) && sameResolution) {
    const QStringList minMaxWords = PositionWords(minMaxPos.value_or(""));
    minimizedPosition_ = QPoint(WordOr(minMaxWords, 0, 0), WordOr(minMaxWords, 1, 0));
    const QStringList normWords = PositionWords(normPos.value_or(""));
    move(WordOr(normWords, 0, x()), WordOr(normWords, 1, y()));
  }

  const std::int64_t showCmd = store.ReadInteger(kSection, keys::kShowCommand, 0);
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
  flag(keys::kStartMinimized, [&](bool on) { StartMinimizedBox->setChecked(on); });
  flag(keys::kLogVisible, [&](bool on) {
    ActivityLog->setVisible(on);
    if (on) ShowWaitingLogLines();
    FitToContent();
  });
  flag(keys::kRealTime, [&](bool on) { RealTimeBox->setChecked(on); });
  flag(keys::kChangedOnly, [&](bool on) { ChangedOnlyBox->setChecked(on); });
  flag(keys::kResetMark, [&](bool on) { ResetMarkBox->setChecked(on); });
  try {
    if (const std::optional<std::string> text = store.ReadText(kSection, keys::kStorageFolder)) {
      StorageFolderEdit->setText(*text == kStorageFolderPrompt ? QString() : QString::fromStdString(*text));
    }
  } catch (const std::exception&) {
  }
  restoring_ = false;

  ApplyOptionsAndCheck();
}

void MainWindow::ApplyOptionsAndCheck() {
  ApplyOptions();
  controller_.SetFolders(FolderListLines());
  controller_.CheckReadiness();
}

bool MainWindow::FlushSettings() {
  if (setup_.store == nullptr) return true;
  try {
    setup_.store->Save();
    return true;
  } catch (const std::exception& failure) {
    // The file keeps its previous contents.
    controller_.Log(failure.what());
    controller_.PublishTick();
    return false;
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Once per show, before the window appears; the window system's own show events
  // (after a minimize, say) are no new show.
  if (event->spontaneous()) return;
  Guarded([&] { RestoreSettings(); });
}

void MainWindow::MinimizeToTray() {
  // The window comes back from the tray as it was before the minimize, so that is the
  // state saved; a saved minimized state would send it straight back to the tray.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  SaveSettings();
  HideMainWindow();
  if (setup_.withWindow) Tray.Show();
}

void MainWindow::OnStorageFolderEdited() {
  // The next file copied goes to the folder as it reads now.
  ApplyOptions();
  UpdateStorageFolderNote();
  if (!restoring_) SaveSettings();
}

void MainWindow::OnSensitivityChosen() {
  ApplyOptions();
  controller_.SetFolders(FolderListLines());
  controller_.SetUpMonitor();
  SaveSettings();
}

void MainWindow::OnRealTimeToggled() {
  ApplyOptions();
  controller_.SetFolders(FolderListLines());
  controller_.SetUpMonitor();
  SaveSettings();
}

void MainWindow::OnChangedOnlyToggled() {
  ApplyOptions();
  SaveSettings();
}

void MainWindow::OnResetMarkToggled() {
  ApplyOptions();
  SaveSettings();
}
void MainWindow::OnStartMinimizedToggled() { SaveSettings(); }

void MainWindow::OnAutostartToggled() {
  // The entry is the only record of this choice. A failure leaves the box as the user set
  // it; the next start shows whether the entry exists.
  try {
    if (AutostartBox->isChecked()) {
      std::vector<std::string> arguments;
      if (!setup_.dataFolderArgument.empty()) arguments = {"--data-dir", setup_.dataFolderArgument};
      platform::WriteRunValue(kAutostartName, QCoreApplication::applicationFilePath().toStdString(), arguments);
    } else {
      platform::DeleteRunValue(kAutostartName);
    }
  } catch (const std::exception& failure) {
    controller_.Log(failure.what());
  }
}

}  // namespace replivo
