#pragma once

#include <QApplication>

#include <functional>

namespace replivo {

// The application object: a failure that reaches the event loop goes to one handler
// (the activity log) instead of ending the program.
class ReplivoApplication : public QApplication {
 public:
  ReplivoApplication(int& argc, char** argv);
  void SetFailureHandler(std::function<void(const QString&)> handler) { onFailure_ = std::move(handler); }
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::function<void(const QString&)> onFailure_;
};

}  // namespace replivo
