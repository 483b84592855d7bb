#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace replivo {

// The queue viewer: the queued paths, one per line, with their count. While it is open it
// stays current: a change of the queue is shown within a second, however often the queue
// changes, and a long queue is read again less often, so that the program stays responsive.
// The path the user picks (the line clicked) stays picked through the refreshes, and
// "Exclude..." (also in the line's context menu) asks to keep it out of the backup.
class QueueViewer : public QWidget {
  Q_OBJECT

 public:
  // What the viewer shows: the queued paths in the queue's order, and the queue's version.
  struct Contents {
    std::vector<std::string> paths;
    std::uint64_t version = 0;
  };
  using Reader = std::function<Contents()>;

  explicit QueueViewer(Reader read, QWidget* parent = nullptr);
  // Shows the viewer with the queue as it is now, on the screen of `near` (when given) and
  // in front.
  void ShowQueue(const QWidget* near = nullptr);
  // The queue is at this version now.
  void QueueChanged(std::uint64_t version);

  QLabel* CountLine;
  QPlainTextEdit* CueList;
  QPushButton* ExcludeButton;

  // The path on the line the user picked; nothing while the queue is empty.
  std::optional<std::string> PickedPath() const;

 signals:
  // Queued paths are files.
  void ExcludeAsked(const std::string& path, bool isFolder);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Replaces the paths shown, keeping the place the user scrolled to and the path picked.
  void Refresh();
  void Pick(std::size_t index);
  void ShowPicked();
  void OnExclude();
  void ShowContextMenu(const QPoint& at);
  // Inside the available area of the screen `near` is on, centred over it when it fits.
  void PlaceOnScreen(const QWidget* near);

  Reader read_;
  std::vector<std::string> shownPaths_;  // as their bytes: a line's text may not hold them
  bool picked_ = false;      // the user picked a line, and its path still waits
  bool refreshing_ = false;  // the cursor moves for a refresh, not for the user
  std::uint64_t shownVersion_ = 0;
  QTimer* refreshTimer_;
  bool placed_ = false;
};

}  // namespace replivo
