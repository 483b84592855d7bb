#pragma once

#include <QApplication>
#include <QMetaObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MainWindowControls.h"
#include "support/PumpUntil.h"
#include "support/TestApplication.h"
#include "app/Controller.h"
#include "ui/MainWindow.h"
#include "ui/Prompter.h"

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace replivo::testing {

// A single-shot timer of a window's that waits reaches its end now, as if its wait were
// over: it stops and times out, so that a test sees what follows without waiting it out.
inline ::testing::AssertionResult TimeOut(QTimer& timer) {
  if (!timer.isActive()) {
    return ::testing::AssertionFailure() << "the timer " << timer.objectName().toStdString() << " waits for nothing";
  }
  timer.stop();
  if (!QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection)) {
    return ::testing::AssertionFailure() << "the timer " << timer.objectName().toStdString() << " cannot be timed out";
  }
  return ::testing::AssertionSuccess();
}

// Answers the window's questions from a script and keeps every box it was asked to show.
class ScriptedPrompter : public Prompter {
 public:
  bool Confirm(QWidget*, const QString& question) override {
    questions.push_back(question);
    // What happens while the box is open, before the user answers.
    if (whileAsking) {
      const std::function<void()> happen = std::move(whileAsking);
      whileAsking = nullptr;
      happen();
    }
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Warning(QWidget*, const QString& title, const QString& text) override { warnings.push_back(title + ": " + text); }
  void Error(QWidget*, const QString& text) override { errors.push_back(text); }
  void Information(QWidget*, const QString& text) override { informations.push_back(text); }
  void WithdrawQuestion() override { ++withdrawals; }
  bool OpenFolder(const QString& folder) override {
    openedFolders.push_back(folder);
    return fileManagerOpens;
  }
  // The choosing dialogs answer from their scripts; an empty script cancels.
  QString ChooseFolder(QWidget*, const QString& title, const QString& startFolder) override {
    folderTitles.push_back(title);
    folderStarts.push_back(startFolder);
    return Next(folderChoices);
  }
  QString ChooseSaveFile(QWidget*, const QString& title, const QString& defaultSuffix) override {
    saveDialogs.push_back(title + " (" + defaultSuffix + ")");
    return Next(saveChoices);
  }
  QString ChooseOpenFile(QWidget*) override {
    ++openDialogs;
    return Next(openChoices);
  }
  // Offered lines are kept; the script answers, and an empty script cancels.
  QString EditLine(QWidget*, const QString& title, const QString&, const QStringList& choices, const QString&) override {
    lineTitles.push_back(title);
    offeredLines.push_back(choices);
    return Next(lineAnswers);
  }

  std::deque<bool> answers;
  std::vector<QString> questions;
  std::vector<QString> warnings;
  std::vector<QString> errors;
  std::vector<QString> informations;
  std::function<void()> whileAsking;  // runs once, inside the next question
  int withdrawals = 0;                // questions the window took back
  bool fileManagerOpens = false;      // no file manager unless a test says so
  std::vector<QString> openedFolders;

  std::deque<QString> folderChoices;
  std::deque<QString> saveChoices;
  std::deque<QString> openChoices;
  std::deque<QString> lineAnswers;
  std::vector<QString> lineTitles;
  std::vector<QStringList> offeredLines;  // the choices of each line asked for
  std::vector<QString> folderTitles;  // the title of each folder dialog
  std::vector<QString> folderStarts;  // where each folder dialog started
  std::vector<QString> saveDialogs;   // "title (default suffix)" of each save dialog
  int openDialogs = 0;

 private:
  static QString Next(std::deque<QString>& script) {
    if (script.empty()) return {};
    QString answer = script.front();
    script.pop_front();
    return answer;
  }
};

// A window with its controller, as the program builds them: the controller is made first
// and outlives the window. Reads like a pointer to the window.
class WindowUnderTest {
 public:
  struct Setup {
    std::string dataFolder;
    bool firstRun = false;
    ProgramSettings* settings = nullptr;
    Prompter* prompter = nullptr;
    bool withWindow = true;
    std::string dataFolderArgument{};
    // The time the controller's schedules go by; the steady clock when empty.
    std::function<ControllerSetup::Clock::time_point()> clock{};
    // Starts the change watcher; the system's when empty.
    FolderWatcher::Starter startWatcher{};
  };

  WindowUnderTest() = default;
  WindowUnderTest(const WindowUnderTest&) = delete;
  WindowUnderTest& operator=(const WindowUnderTest&) = delete;
  ~WindowUnderTest() { reset(); }

  // Builds a new controller and window (after ending any earlier pair) and starts them.
  void Create(const Setup& setup) {
    reset();
    controller_ = std::make_unique<Controller>(
        ControllerSetup{setup.dataFolder, setup.settings, setup.dataFolderArgument, setup.startWatcher, setup.clock});
    window_ = std::make_unique<MainWindow>(*controller_, MainWindowSetup{setup.firstRun, setup.prompter, setup.withWindow});
    window_->Start();
    // The data files load on a thread of their own; the tests begin with them in.
    PumpUntil([&] { return !controller_->Loading(); });
  }
  // The window goes; its controller stays, to be looked at.
  void DestroyWindow() { window_.reset(); }
  // The window goes before its controller.
  void reset() {
    window_.reset();
    controller_.reset();
  }

  MainWindow* operator->() const { return window_.get(); }
  MainWindow* get() const { return window_.get(); }
  MainWindow& operator*() const { return *window_; }
  explicit operator bool() const { return window_ != nullptr; }
  // The window's controls, as a user finds them.
  MainWindowControls Controls() const { return MainWindowControls(*window_); }
  Controller& Engine() const { return *controller_; }
  EngineState& State() const { return controller_->State(); }

  // A clone run is neither going nor ending.
  bool RunEnded() const { return !controller_->Cloning(); }
  // No scan and no clone run goes.
  bool Idle() const { return !controller_->Scanning() && !controller_->Cloning(); }

 private:
  std::unique_ptr<Controller> controller_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace replivo::testing
