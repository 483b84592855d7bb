#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>

#include <cmath>
#include <iterator>
#include <limits>
#include <functional>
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
  ConnectHandler(StorageFolderEdit, &QLineEdit::textChanged, &MainWindow::OnStorageFolderTextChanged);
  ConnectHandler(StorageFolderEdit, &QLineEdit::editingFinished, &MainWindow::OnStorageFolderEdited);
  // A choice the user makes, not one the program sets.
  ConnectHandler(SensitivityBox, &QComboBox::activated, &MainWindow::OnSensitivityChosen);
  ConnectHandler(VersionAgeBox, &QComboBox::activated, &MainWindow::OnVersionAgeChosen);
  ConnectHandler(AddFolderButton, &QToolButton::clicked, &MainWindow::OnAddFolder);
  ConnectHandler(RemoveFolderButton, &QToolButton::clicked, &MainWindow::OnRemoveFolders);
  ConnectHandler(SaveListButton, &QToolButton::clicked, &MainWindow::OnSaveList);
  ConnectHandler(OpenListButton, &QToolButton::clicked, &MainWindow::OnOpenList);
  // Every change of a box is acted on, whatever made it: the mouse, the Space key, or an
  // assistive tool (whose toggle action changes the box without a click). The restore's
  // own changes are applied at its end and are no change of the user's to be saved.
  const std::pair<QCheckBox*, void (MainWindow::*)()> boxes[] = {
      {RealTimeBox, &MainWindow::OnRealTimeToggled},
      {ChangedOnlyBox, &MainWindow::OnChangedOnlyToggled},
      {ResetMarkBox, &MainWindow::OnResetMarkToggled},
      {StartMinimizedBox, &MainWindow::OnStartMinimizedToggled},
      {KeepVersionsBox, &MainWindow::OnKeepVersionsToggled},
      {AutostartBox, &MainWindow::OnAutostartToggled}};
  for (const auto& [box, handler] : boxes) {
    connect(box, &QCheckBox::toggled, this, [this, handler = handler] {
      if (!restoring_) Guarded([&] { (this->*handler)(); });
    });
  }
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

  // The window's defaults are no choice of the user's.
  if (!optionsApplied_) return;
  store.WriteFlag(kSection, keys::kStartMinimized, StartMinimizedBox->isChecked());
  store.WriteFlag(kSection, keys::kLogVisible, ActivityLog->isVisibleTo(this));
  store.WriteFlag(kSection, keys::kRealTime, RealTimeBox->isChecked());
  store.WriteFlag(kSection, keys::kChangedOnly, ChangedOnlyBox->isChecked());
  store.WriteFlag(kSection, keys::kResetMark, ResetMarkBox->isChecked());
  // The folder in effect, not a text still being typed. The settings file holds the prompt
  // for an empty box, as it always has.
  store.WriteText(kSection, keys::kStorageFolder, storageFolder_.empty() ? kStorageFolderPrompt : storageFolder_);
  store.WriteFlag(kSection, keys::kKeepVersions, KeepVersionsBox->isChecked());
  store.WriteInteger(kSection, keys::kVersionMaxAgeDays, VersionAgeBox->currentData().toInt());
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

  // Each placement value is read on its own: a damaged one costs its part of the
  // placement, never the options below.
  auto guardedRead = [&](auto&& read, auto fallback) -> decltype(fallback) {
    try {
      return read();
    } catch (const std::exception& failure) {
      ReportFailure(QString::fromStdString(failure.what()));
      return fallback;
    }
  };

  // Position: the top-left corner only; the window keeps its size.
  guardedRead([&] { return store.ReadInteger(kSection, keys::kPlacementFlags, 0); }, std::int64_t{0});
  const std::string suffix = ScreenSuffix().toStdString();
  auto positionText = [&](const std::string& base) {
    return guardedRead(
        [&] {
          std::optional<std::string> text = store.ReadText(kSection, base + suffix);
          return text ? text : store.ReadText(kSection, base);
        },
        std::optional<std::string>());
  };
  const std::optional<std::string> minMaxPos = positionText(keys::kMinimizedPosition);
  const std::optional<std::string> normPos = positionText(keys::kNormalPosition);
  const std::int64_t pixelsPerInch = CurrentPixelsPerInch();
  // A resolution that cannot be read is no known one: the position is not used.
  const bool sameResolution = guardedRead(
      [&] { return store.ReadInteger(kSection, keys::kPixelsPerInch, pixelsPerInch) == pixelsPerInch; }, false);
  if ((minMaxPos || normPos) && sameResolution) {
    const QStringList minMaxWords = PositionWords(minMaxPos.value_or(""));
    minimizedPosition_ = QPoint(WordOr(minMaxWords, 0, 0), WordOr(minMaxWords, 1, 0));
    const QStringList normWords = PositionWords(normPos.value_or(""));
    move(WordOr(normWords, 0, x()), WordOr(normWords, 1, y()));
  }

  const std::int64_t showCmd = guardedRead([&] { return store.ReadInteger(kSection, keys::kShowCommand, 0); }, std::int64_t{0});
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
  flag(keys::kKeepVersions, [&](bool on) { KeepVersionsBox->setChecked(on); });
  VersionAgeBox->setEnabled(KeepVersionsBox->isChecked());
  // An age that cannot be read, or is no age, keeps versions for the default time.
  std::int64_t maxAgeDays = kDefaultVersionMaxAgeDays;
  try {
    maxAgeDays = store.ReadInteger(kSection, keys::kVersionMaxAgeDays, kDefaultVersionMaxAgeDays);
  } catch (const std::exception&) {
  }
  if (maxAgeDays <= 0 || maxAgeDays > std::numeric_limits<int>::max()) maxAgeDays = kDefaultVersionMaxAgeDays;
  ShowVersionMaxAge(static_cast<int>(maxAgeDays));
  // A text typed and never finished goes back to the folder in effect.
  std::string storageFolder = storageFolder_;
  try {
    if (const std::optional<std::string> text = store.ReadText(kSection, keys::kStorageFolder)) {
      storageFolder = *text == kStorageFolderPrompt ? std::string() : *text;
    }
  } catch (const std::exception&) {
  }
  SetStorageFolder(storageFolder);
  restoring_ = false;
  optionsApplied_ = true;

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

void MainWindow::SetStorageFolder(const std::string& folder) {
  storageFolder_ = folder;
  storageFolderText_ = QString::fromStdString(folder);
  settingStorageText_ = true;
  StorageFolderEdit->setText(storageFolderText_);
  settingStorageText_ = false;
  UpdateStorageFolderNote();
}

void MainWindow::OnStorageFolderTextChanged() {
  if (settingStorageText_) return;
  // Typed or pasted, and not finished: every text on the way to the folder meant ("/",
  // "/s", "/sr"...) would otherwise receive copies or raise a warning. The note under
  // the box speaks of the finished text only.
  if (StorageFolderEdit->isModified()) {
    StorageFolderNote->hide();
    return;
  }
  // Set by the program (the browse dialog): finished.
  OnStorageFolderEdited();
}

void MainWindow::OnStorageFolderEdited() {
  StorageFolderEdit->setModified(false);
  const QString text = StorageFolderEdit->text();
  // The text shown for the folder in effect keeps its bytes, which the text may not hold.
  if (text == storageFolderText_) {
    UpdateStorageFolderNote();
    return;
  }
  storageFolder_ = text.toStdString();
  storageFolderText_ = text;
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

void MainWindow::OnKeepVersionsToggled() {
  VersionAgeBox->setEnabled(KeepVersionsBox->isChecked());
  ApplyOptions();
  SaveSettings();
}

void MainWindow::OnVersionAgeChosen() {
  ApplyOptions();
  SaveSettings();
}

void MainWindow::ShowVersionMaxAge(int days) {
  int index = VersionAgeBox->findData(days);
  if (index < 0) {
    // Added once: a choice of a value no longer stored goes when another is shown.
    for (int extra = VersionAgeBox->count() - 1; extra >= static_cast<int>(std::size(kVersionAgeChoices)); --extra)
      VersionAgeBox->removeItem(extra);
    VersionAgeBox->addItem(QString("for %1 days").arg(days), days);
    index = VersionAgeBox->count() - 1;
  }
  VersionAgeBox->setCurrentIndex(index);
}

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
