#pragma once

// The real main window, built offscreen for the benchmarks that drive its handlers.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <string>

#include "app/StoredSettings.h"
#include "ui/Form1.h"

namespace replivo::bench {

class SilentPrompter : public Prompter {
 public:
  bool Confirm(QWidget*, const QString&) override { return true; }
  void Warning(QWidget*, const QString&, const QString&) override {}
  void Error(QWidget*, const QString&) override {}
  void Information(QWidget*, const QString&) override {}
};

struct WindowHarness {
  WindowHarness(const std::string& dataFolder, const std::string& watched, const std::string& storage)
      : form(Form1Setup{dataFolder, false, &settings, &prompter}) {
    form.FormCreate();
    form.FolderList->addItem(QString::fromStdString(watched));
    form.StorageDir->setText(QString::fromStdString(storage));
  }
  ~WindowHarness() { form.FormDestroy(); }

  // Runs the event loop until the condition holds; false after the deadline.
  static bool PumpUntil(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
      if (clock.elapsed() > milliseconds) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }

  SettingsStore store;
  StoredSettings settings{store};
  SilentPrompter prompter;
  TForm1 form;
};

}  // namespace replivo::bench
