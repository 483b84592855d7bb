#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

#include <string>
#include <vector>

namespace replivo {

// The queue viewer: the queued paths, one per line, with their count. The window that
// owns it keeps it current while it is open.
class QueueViewer : public QWidget {
 public:
  explicit QueueViewer(QWidget* parent = nullptr);
  // Shows the viewer with these paths, on the screen of `near` (when given) and in front.
  void ShowQueue(const std::vector<std::string>& paths, const QWidget* near = nullptr);
  // Replaces the paths shown, keeping the place the user scrolled to.
  void Refresh(const std::vector<std::string>& paths);

  QLabel* CountLine;
  QPlainTextEdit* CueList;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Inside the available area of the screen `near` is on, centred over it when it fits.
  void PlaceOnScreen(const QWidget* near);

  bool placed_ = false;
};

}  // namespace replivo
