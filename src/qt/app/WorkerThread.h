#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class QThread;

namespace replivo {

// A background-thread facility for the window's two workers: the body runs on a thread of
// its own at lower priority, hands pieces of work ("UI steps") to the UI thread and waits
// for them, and notices stop requests where it asks. Created and started on the UI thread.
class WorkerThread : public QObject {
  Q_OBJECT

 public:
  using Body = std::function<void()>;
  using UiStep = std::function<void()>;
  // Told, on the UI thread, of a failure that escaped a body; the thread has ended.
  using FailureHandler = std::function<void(const std::string& message)>;

  explicit WorkerThread(QObject* owner = nullptr);
  ~WorkerThread() override;

  void SetBody(Body body) { body_ = std::move(body); }
  void SetFailureHandler(FailureHandler handler) { onFailure_ = std::move(handler); }

  // Starts the body on a new thread. Exclusive: while a thread of this worker is still
  // listed (until its end step has run on the UI thread), or without a body, it does
  // nothing and reports false.
  bool Start();

  // From a body: runs the step on the UI thread and waits until it has run; a failure
  // raised by the step is raised again here. On the UI thread: runs the step at once.
  void RunOnUiThread(const UiStep& step);

  // On the UI thread: true when every listed thread was asked to stop (and for none at
  // all). In a body: whether its own thread was asked to stop.
  bool StopRequested() const;
  void RequestStop();
  // True while a thread is listed: from Start until its end step has run.
  bool HasThread() const { return !threads_.empty(); }

 private:
  class Runner;
  void EndOfThread(Runner* runner, std::string failure);

  Body body_;
  FailureHandler onFailure_;
  std::vector<Runner*> threads_;  // UI thread only
};

}  // namespace replivo
