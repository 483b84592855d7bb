#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

namespace replivo {

// The program's questions and message boxes, behind one seam so that tests can answer them.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // A Yes/No confirmation; true for Yes.
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
  // The same question without waiting for its answer: answered gets it once the user has
  // given it, and is never called when the parent has gone first. Meanwhile the events go
  // on as ever, with no event loop run inside the caller, and only the parent window
  // waits for the answer. Asks with Confirm where nothing better is at hand.
  virtual void Ask(QWidget* parent, const QString& question, std::function<void(bool)> answered);
  virtual void Warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void Error(QWidget* parent, const QString& text) = 0;
  virtual void Information(QWidget* parent, const QString& text) = 0;
  // Takes back the question that is open, if any, whose reason has gone: its Confirm
  // returns false, and the caller knows that the question was withdrawn.
  virtual void WithdrawQuestion() {}
  // Shows a folder in the desktop's file manager; false when none could open it.
  virtual bool OpenFolder(const QString& folder);

  // Choosing folders and files. Each returns the full path chosen, or an empty text when
  // the user cancels. A prompter that cannot show them answers every one with a cancel.
  // A folder, under a title that says what it is chosen for, starting at startFolder
  // (empty: the user's home folder).
  virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder);
  // A file to write, which may exist already and is then replaced without a question; a
  // typed name without an extension gets defaultSuffix.
  virtual QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& defaultSuffix);
  // A file to read, with the dialog's own title; the typed name need not exist.
  virtual QString ChooseOpenFile(QWidget* parent);
  // A line of text to confirm with the accept button's words, as offered or edited, or
  // another of the choices; the first is offered. Empty when the user cancels.
  virtual QString EditLine(QWidget* parent, const QString& title, const QString& label, const QStringList& choices,
                           const QString& accept);
};

// Asks with the platform's standard message boxes.
class MessageBoxPrompter : public Prompter {
 public:
  bool Confirm(QWidget* parent, const QString& question) override;
  void Ask(QWidget* parent, const QString& question, std::function<void(bool)> answered) override;
  void WithdrawQuestion() override;
  void Warning(QWidget* parent, const QString& title, const QString& text) override;
  void Error(QWidget* parent, const QString& text) override;
  void Information(QWidget* parent, const QString& text) override;
  QString ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder) override;
  QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& defaultSuffix) override;
  QString ChooseOpenFile(QWidget* parent) override;
  QString EditLine(QWidget* parent, const QString& title, const QString& label, const QStringList& choices,
                   const QString& accept) override;

 private:
  QPointer<QMessageBox> openQuestion_;
};

// For a copy without a window: nobody is there to answer, so every question is answered
// No and every message goes to standard error.
class UnattendedPrompter : public Prompter {
 public:
  bool Confirm(QWidget* parent, const QString& question) override;
  void Warning(QWidget* parent, const QString& title, const QString& text) override;
  void Error(QWidget* parent, const QString& text) override;
  void Information(QWidget* parent, const QString& text) override;
};

}  // namespace replivo
