#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "platform/PlatformWords.h"
#include "ui/AnimatedPicture.h"
#include "ui/GradientProgressBar.h"
#include "ui/MainWindow.h"

namespace replivo::testing {

// The main window's controls, found as a user or an accessibility tool finds them: by
// their words, their tooltips, their prompts or their accessible names; a line or a
// button whose words change, by its object name. A control that is not there fails the
// test that looks for it.
class MainWindowControls {
 public:
  explicit MainWindowControls(MainWindow& window) : window_(window) {}

  MainWindow& Window() const { return window_; }

  // Where a control lies in the window, whichever part of the window holds it.
  static QRect PlaceInWindow(const QWidget* control) {
    return {control->mapTo(control->window(), QPoint(0, 0)), control->size()};
  }

  // ---- The folder list ----
  QListWidget* FolderList() const { return Named<QListWidget>("Monitor list"); }
  QAbstractButton* AddFolderButton() const { return Button("Add folder"); }
  QAbstractButton* RemoveFolderButton() const { return Button("Remove folder"); }
  QAbstractButton* SaveListButton() const { return Button("Save"); }
  QAbstractButton* OpenListButton() const { return Button("Open"); }

  // ---- The options ----
  QCheckBox* RealTimeBox() const { return CheckBox("Real-time scanning and cloning:"); }
  QCheckBox* ChangedOnlyBox() const { return CheckBox("Clone changed files only"); }
  QCheckBox* ResetMarkBox() const { return CheckBox(platform::ResetChangeMarkCaption()); }
  QCheckBox* AutostartBox() const { return CheckBox(platform::StartAtLogonCaption()); }
  QCheckBox* StartMinimizedBox() const { return CheckBox("Start minimized"); }
  QCheckBox* KeepVersionsBox() const { return CheckBox("Keep earlier versions"); }
  QComboBox* SensitivityBox() const { return Named<QComboBox>("Scan sensitivity"); }
  QComboBox* VersionAgeBox() const { return Named<QComboBox>("Versions kept"); }
  QAbstractButton* SensitivityHelpButton() const { return Button("?"); }
  QAbstractButton* RestoreButton() const { return Button("Restore..."); }
  QAbstractButton* ExclusionsButton() const { return Button("Exclusions..."); }

  // ---- The storage folder ----
  QLineEdit* StorageFolderEdit() const {
    return Find<QLineEdit>("the storage folder box",
                           [](const QLineEdit* box) { return box->placeholderText() == "Select storage directory..."; });
  }
  QLabel* StorageLabel() const { return Label("Backup storage directory:"); }
  QAbstractButton* BrowseStorageButton() const { return Button("..."); }
  QAbstractButton* OpenStorageButton() const { return Button("Open storage directory"); }
  QLabel* StorageFolderNote() const { return Line("StorageFolderNote"); }

  // ---- The queue, the run and the status ----
  QLabel* QueueLine() const { return Line("QueueLine"); }
  QLabel* CounterLine() const { return Line("CounterLine"); }
  QLabel* CurrentFileLine() const { return Line("CurrentFileLine"); }
  QLabel* StatusLine() const { return Line("StatusLine"); }
  QLabel* ScanStatusLine() const { return Line("ScanStatusLine"); }
  QPushButton* ScanButton() const { return ByObjectName<QPushButton>("ScanButton"); }
  // "Clone", "Clone now", "Pause" or "Pausing...".
  QPushButton* CloneButton() const { return ByObjectName<QPushButton>("CloneButton"); }
  QWidget* ProgressPanel() const { return ByObjectName<QWidget>("ProgressPanel"); }
  GradientProgressBar* ProgressBar() const { return Any<GradientProgressBar>("the progress bar"); }
  AnimatedPicture* BusyAnimation() const { return Any<AnimatedPicture>("the busy animation"); }
  QAbstractButton* ViewQueueButton() const { return Button("View files"); }
  QAbstractButton* ClearQueueButton() const { return Button("Clear queue"); }
  QAbstractButton* ShowLogButton() const { return Button("show log"); }
  QAbstractButton* ResetCounterButton() const { return Button("reset counter"); }
  QPlainTextEdit* ActivityLog() const { return Named<QPlainTextEdit>("Activity log"); }

  // ---- The panels over the picture ----
  QFrame* ScanPanel() const { return ByObjectName<QFrame>("ScanPanel"); }
  // "Stop" or "Stopping...".
  QToolButton* StopScanButton() const { return ByObjectName<QToolButton>("StopScanButton"); }
  QFrame* SensitivityHelp() const { return ByObjectName<QFrame>("SensitivityHelp"); }
  QFrame* QuickTips() const { return ByObjectName<QFrame>("QuickTips"); }
  // The "Close" link of a help panel.
  QAbstractButton* CloseLinkOf(const QFrame* panel) const {
    for (QAbstractButton* link : panel->findChildren<QAbstractButton*>())
      if (link->text() == "Close") return link;
    ADD_FAILURE() << "the panel " << panel->objectName().toStdString() << " has no Close link";
    return nullptr;
  }

  // ---- The window's own ----
  QLabel* Background() const { return Line("Background"); }
  QAbstractButton* MinimizeButton() const { return Button("Minimize to tray"); }
  // "StartMinimizedTimer", "QueueViewerRefreshTimer".
  QTimer* Timer(const QString& objectName) const {
    auto* timer = window_.findChild<QTimer*>(objectName);
    if (timer == nullptr) ADD_FAILURE() << "the window has no timer " << objectName.toStdString();
    return timer;
  }

  // ---- The tray menu ----
  // "Show Replivo", "Hide to tray", "Restore...", "Scan folders for changes", "Pause queue",
  // "Pause Folder Monitor", "Resume Folder Monitor", "Exit program".
  QAction* MenuItem(const QString& text) const {
    for (QAction* action : window_.TrayMenu().actions())
      if (action->text() == text) return action;
    ADD_FAILURE() << "the tray menu has no " << text.toStdString();
    return nullptr;
  }
  // Its words follow the queue: "Process Queue (5)".
  QAction* ProcessQueueItem() const {
    for (QAction* action : window_.TrayMenu().actions())
      if (action->objectName() == "ProcessQueueAction") return action;
    ADD_FAILURE() << "the tray menu has no process item";
    return nullptr;
  }
  // What the menu shows is set as it opens.
  void OpenTrayMenu() const { emit window_.TrayMenu().aboutToShow(); }

 private:
  // By the control's C++ class: a class without its own meta object (the progress bar, the
  // animation) would pass for any widget in a cast of Qt's.
  template <class Control, class Match>
  Control* Find(const QString& what, Match match) const {
    for (QObject* child : window_.findChildren<QObject*>())
      if (auto* control = dynamic_cast<Control*>(child); control != nullptr && match(control)) return control;
    ADD_FAILURE() << "the main window has no " << what.toStdString();
    return nullptr;
  }
  template <class Control>
  Control* Named(const QString& accessibleName) const {
    return Find<Control>(accessibleName, [&](const Control* control) { return control->accessibleName() == accessibleName; });
  }
  template <class Control>
  Control* ByObjectName(const QString& objectName) const {
    return Find<Control>(objectName, [&](const Control* control) { return control->objectName() == objectName; });
  }
  template <class Control>
  Control* Any(const QString& what) const {
    return Find<Control>(what, [](const Control*) { return true; });
  }
  // A button by its words, or by its tooltip when it shows a glyph only.
  QAbstractButton* Button(const QString& words) const {
    return Find<QAbstractButton>(words, [&](const QAbstractButton* button) {
      return button->text() == words || (button->text().isEmpty() && button->toolTip() == words);
    });
  }
  QCheckBox* CheckBox(const QString& words) const {
    return Find<QCheckBox>(words, [&](const QCheckBox* box) { return box->text() == words; });
  }
  QLabel* Label(const QString& words) const {
    return Find<QLabel>(words, [&](const QLabel* label) { return label->text() == words; });
  }
  QLabel* Line(const QString& objectName) const { return ByObjectName<QLabel>(objectName); }

  MainWindow& window_;
};

}  // namespace replivo::testing
