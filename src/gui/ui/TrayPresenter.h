#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>

#include <cstddef>

#include "ui/TrayIcon.h"

namespace replivo {

// The program's presence in the tray: the icon (still while idle, cycling while a run
// copies, a warning while the storage folder is missing or folders could not be watched),
// its tooltip and balloons, and
// the menu that the icon and the window share.
class TrayPresenter : public QObject {
  Q_OBJECT

 public:
  // The menu's items, and what the icon's clicks ask for.
  enum class Command {
    ShowWindow,
    HideWindow,
    ToggleWindow,
    Restore,
    Scan,
    ProcessQueue,
    PauseQueue,
    PauseMonitor,
    ResumeMonitor,
    Exit,
    BalloonClicked,
  };
  // What the menu's items follow at each opening.
  struct MenuState {
    bool windowVisible = false;
    bool scanning = false;
    bool cloning = false;
    bool monitorActive = false;
    std::size_t queued = 0;
  };

  explicit TrayPresenter(QObject* owner = nullptr);

  // The tooltip for a queue of this length, a storage folder that is missing (empty when
  // none is), a run the user paused and the folders that could not be watched (empty when
  // every folder is watched), under the safety line where it fits the tooltip's limit.
  static QString TooltipText(std::size_t queued, const QString& missingFolder, bool paused, const QString& unwatched = {},
                             const QString& storageFull = {}, const QString& safety = {});

  TrayIcon& Icon() { return icon_; }
  QMenu& Menu() { return menu_; }

  void ShowIdle();
  void ShowCopying();
  void ShowMonitorPaused(bool paused);
  void ShowMenuState(const MenuState& state);

 signals:
  // A single click shows or hides the window, a double click shows it.
  void CommandChosen(replivo::TrayPresenter::Command command);
  // The menu is about to open; its state is wanted.
  void MenuOpening();

 private:
  QAction* AddCommand(const QString& text, Command command);
  static QString PlainTooltip(std::size_t queued, const QString& missingFolder, bool paused, const QString& unwatched,
                              const QString& storageFull);

  TrayIcon icon_;
  QMenu menu_;
  QAction* showAction_;
  QAction* hideAction_;
  QAction* scanAction_;
  QAction* processQueueAction_;
  QAction* pauseQueueAction_;
  QAction* pauseMonitorAction_;
  QAction* resumeMonitorAction_;
};

}  // namespace replivo
