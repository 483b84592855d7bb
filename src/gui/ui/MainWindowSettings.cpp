#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

#include "ui/MainWindow.h"

namespace replivo {
namespace {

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

// A stored position can lie beyond every screen there is now: saved on a larger screen, at
// another scale, or on a screen since taken away. Such a window is moved onto the primary
// screen; one that shows enough of its top to be dragged stays where it was put.
QPoint ReachablePosition(const QRect& window) {
  constexpr int kGraspWidth = 100;
  constexpr int kGraspHeight = 30;
  const QRect top(window.topLeft(), QSize(window.width(), std::min(window.height(), kGraspHeight)));
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shown = top & screen->availableGeometry();
    if (shown.width() >= std::min(kGraspWidth, top.width()) && shown.height() >= top.height()) return window.topLeft();
  }
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return window.topLeft();
  const QRect room = primary->availableGeometry();
  return {std::max(room.left(), std::min(window.left(), room.right() + 1 - window.width())),
          std::max(room.top(), std::min(window.top(), room.bottom() + 1 - window.height()))};
}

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
  // Every change of a box is the user's edit, whatever made it: the mouse, the Space key,
  // or an assistive tool (whose toggle action changes the box without a click). The boxes
  // are set to the controller's options with their signals blocked.
  const std::pair<QCheckBox*, Controller::Option> boxes[] = {
      {RealTimeBox, Controller::Option::RealTime},
      {ChangedOnlyBox, Controller::Option::ChangedOnly},
      {ResetMarkBox, Controller::Option::ResetMark},
      {StartMinimizedBox, Controller::Option::StartMinimized},
      {KeepVersionsBox, Controller::Option::KeepVersions}};
  for (const auto& [box, option] : boxes) {
    connect(box, &QCheckBox::toggled, this, [this, option = option](bool on) {
      Guarded([&] {
        controller_.SetOption(option, on);
        SaveSettings();
      });
    });
  }
  connect(AutostartBox, &QCheckBox::toggled, this, [this](bool on) { Guarded([&] { controller_.SetStartAtLogin(on); }); });
  connect(&controller_, &Controller::OptionsChanged, this, &MainWindow::ShowOptions);
  connect(&controller_, &Controller::FoldersChanged, this, [this] { FillFolderList(controller_.Folders()); });
}

void MainWindow::ShowOptions() {
  const EngineOptions& options = controller_.Options();
  const WindowOptions& windowOptions = controller_.OptionsOfWindow();
  const std::pair<QCheckBox*, bool> boxes[] = {{RealTimeBox, options.realTime},
                                               {ChangedOnlyBox, options.changedOnly},
                                               {ResetMarkBox, options.resetMark},
                                               {StartMinimizedBox, windowOptions.startMinimized},
                                               {KeepVersionsBox, options.keepVersions}};
  for (const auto& [box, on] : boxes) {
    const QSignalBlocker shownOnly(box);
    box->setChecked(on);
  }
  {
    const QSignalBlocker shownOnly(SensitivityBox);
    SensitivityBox->setCurrentIndex(options.sensitivity);
  }
  ShowVersionMaxAge(options.versionMaxAgeDays);
  VersionAgeBox->setEnabled(options.keepVersions);
  if (ActivityLog->isVisibleTo(this) != windowOptions.logVisible) {
    ActivityLog->setVisible(windowOptions.logVisible);
    if (windowOptions.logVisible) ShowWaitingLogLines();
    FitToContent();
  }
  // A text still being typed stays until the folder in effect changes.
  if (options.storageFolder != shownStorageFolder_) SetStorageFolder(options.storageFolder);
}

void MainWindow::SaveSettings() {
  savedSinceRestore_ = true;

  WindowPlacement placement;
  const Qt::WindowStates states = windowState();
  placement.showCommand = kShowNormal;
  if (states & Qt::WindowMinimized) placement.showCommand = kShowMinimized;
  else if (states & Qt::WindowMaximized) placement.showCommand = kShowMaximized;
  placement.flags = (states & Qt::WindowMinimized) && (states & Qt::WindowMaximized) ? kRestoreToMaximized : 0;
  placement.pixelsPerInch = CurrentPixelsPerInch();
  // The rectangle the window has when it is neither minimized nor maximized; the right and
  // bottom edges lie just outside it.
  const QRect normal =
      (states & (Qt::WindowMinimized | Qt::WindowMaximized)) && normalGeometry().isValid() ? normalGeometry() : frameGeometry();
  placement.screenSuffix = ScreenSuffix().toStdString();
  // The window system here keeps no maximized position of its own.
  placement.minimizedPosition = FourNumbers(minimizedPosition_.x(), minimizedPosition_.y(), -1, -1).toStdString();
  placement.normalPosition =
      FourNumbers(normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()).toStdString();
  controller_.SaveSettings(placement);
}

void MainWindow::RestoreSettings() {
  if (!controller_.HasSettingsFile()) return;
  savedSinceRestore_ = false;

  const std::optional<StoredPlacement> placement =
      controller_.StoredWindowPlacement(ScreenSuffix().toStdString(), CurrentPixelsPerInch());
  if (!placement) return;
  for (const std::string& failure : placement->failures) ReportFailure(QString::fromStdString(failure));

  // Position: the top-left corner only; the window keeps its size.
  if ((placement->minimizedPosition || placement->normalPosition) && placement->sameResolution) {
    const QStringList minMaxWords = PositionWords(placement->minimizedPosition.value_or(""));
    minimizedPosition_ = QPoint(WordOr(minMaxWords, 0, 0), WordOr(minMaxWords, 1, 0));
    const QStringList normWords = PositionWords(placement->normalPosition.value_or(""));
    move(WordOr(normWords, 0, x()), WordOr(normWords, 1, y()));
    move(ReachablePosition(geometry()));
  }

  const std::int64_t showCmd = placement->showCommand;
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

  controller_.RestoreOptions();
  // A text typed and never finished goes back to the folder in effect.
  SetStorageFolder(controller_.Options().storageFolder);
  controller_.CheckReadiness();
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
  shownStorageFolder_ = folder;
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
  // The next file copied goes to the folder as it reads now.
  controller_.SetStorageFolder(text.toStdString());
  UpdateStorageFolderNote();
  SaveSettings();
}

void MainWindow::OnSensitivityChosen() {
  controller_.SetSensitivity(SensitivityBox->currentIndex());
  SaveSettings();
}

void MainWindow::OnVersionAgeChosen() {
  controller_.SetVersionMaxAgeDays(VersionAgeBox->currentData().toInt());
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

}  // namespace replivo
