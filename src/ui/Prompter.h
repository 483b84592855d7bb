#pragma once

#include <QString>

class QWidget;

namespace replivo {

// The program's questions and message boxes, behind one seam so that tests can answer them.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // A Yes/No confirmation; true for Yes.
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
  virtual void Warning(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void Error(QWidget* parent, const QString& text) = 0;
  virtual void Information(QWidget* parent, const QString& text) = 0;
};

// Asks with the platform's standard message boxes.
class MessageBoxPrompter : public Prompter {
 public:
  bool Confirm(QWidget* parent, const QString& question) override;
  void Warning(QWidget* parent, const QString& title, const QString& text) override;
  void Error(QWidget* parent, const QString& text) override;
  void Information(QWidget* parent, const QString& text) override;
};

}  // namespace replivo
