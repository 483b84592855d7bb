#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <string>
#include <vector>

namespace replivo {

// The queue viewer: a snapshot of the queue, one path per line, taken when it is opened.
class TForm2 : public QWidget {
 public:
  explicit TForm2(QWidget* parent = nullptr);
  void ShowQueue(const std::vector<std::string>& paths);

  QPlainTextEdit* CueList;
};

}  // namespace replivo
