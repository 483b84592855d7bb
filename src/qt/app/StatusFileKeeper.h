#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <string>

namespace replivo {

// Keeps the status file current for `--status`: each new text is written, atomically, on a
// thread of its own so that the UI thread never waits for the disk, and at most once a
// second, the last text offered meanwhile going in at the second's end. A text that did
// not change is not written again. On the UI thread.
class StatusFileKeeper : public QObject {
  Q_OBJECT

 public:
  static constexpr int kGapMs = 1000;

  explicit StatusFileKeeper(std::string path, QObject* owner = nullptr);
  ~StatusFileKeeper() override;

  void Offer(std::string text);
  // The writes under way end; nothing more is written.
  void Stop();

 signals:
  // A write failed, with the user's message; said once until a write succeeds.
  void WriteFailed(const QString& message);

 private:
  void WritePending();

  std::string path_;
  std::string offered_;
  std::string pending_;
  bool havePending_ = false;
  bool stopped_ = false;
  bool failureSaid_ = false;
  QElapsedTimer sinceWrite_;
  QTimer gapTimer_;
  QThread thread_;
  QObject* writer_;  // lives on thread_
};

}  // namespace replivo
