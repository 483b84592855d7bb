#include "app/WorkerThread.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <stdexcept>

#include "app/ThreadHandOver.h"
#include "platform/ProcessEnvironment.h"

namespace replivo {

class WorkerThread::Runner : public QThread {
 public:
  Runner(WorkerThread& owner, Body body) : owner_(owner), body_(std::move(body)) {}
  std::atomic<bool> stopRequested{false};

 protected:
  void run() override {
    platform::LowerCurrentThreadPriority();
    std::string failure;
    try {
      body_();
    } catch (const std::exception& error) {
      failure = error.what();
      if (failure.empty()) failure = "Unknown error";
    } catch (...) {
      failure = "Unknown error";
    }
    // The end step runs on the UI thread: only then can the worker start again.
    InvokeOnThreadOf(
        &owner_, [owner = &owner_, self = this, failure] { owner->EndOfThread(self, failure); },
        Qt::QueuedConnection);
  }

 private:
  WorkerThread& owner_;
  Body body_;
};

WorkerThread::WorkerThread(QObject* owner) : QObject(owner) {}

WorkerThread::~WorkerThread() {
  // The window waits for its workers before it goes; this is only a last guard.
  for (Runner* runner : threads_) {
    runner->stopRequested = true;
    runner->wait();
    // Its end step, never run, would have taken over the thread's work.
    handover::Take(this);
    delete runner;
  }
}

bool WorkerThread::Start() {
  if (!body_ || !threads_.empty()) return false;
  auto* runner = new Runner(*this, body_);
  threads_.push_back(runner);
  runner->start(QThread::LowPriority);
  return true;
}

void WorkerThread::RunOnUiThread(const UiStep& step) {
  if (QThread::currentThread() == thread()) {
    step();
    return;
  }
  std::exception_ptr failure;
  InvokeOnThreadOf(
      this,
      [&] {
        try {
          step();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

bool WorkerThread::StopRequested() const {
  // A body asks about its own thread; the list belongs to the UI thread.
  if (const auto* own = dynamic_cast<const Runner*>(QThread::currentThread())) return own->stopRequested;
  for (const Runner* runner : threads_) {
    if (!runner->stopRequested) return false;
  }
  return true;
}

void WorkerThread::RequestStop() {
  for (Runner* runner : threads_) runner->stopRequested = true;
}

void WorkerThread::EndOfThread(Runner* runner, std::string failure) {
  std::erase(threads_, runner);
  runner->wait();
  delete runner;
  if (!failure.empty() && onFailure_) onFailure_(failure);
}

}  // namespace replivo
