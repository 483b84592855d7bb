#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <string>
#include <vector>

namespace replivo {

// The queue viewer: a snapshot of the queue, one path per line, taken when it is opened.
class QueueViewer : public QWidget {
 public:
  explicit QueueViewer(QWidget* parent = nullptr);
  void ShowQueue(const std::vector<std::string>& paths);

  QPlainTextEdit* CueList;
};

}  // namespace replivo
