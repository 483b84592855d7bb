#pragma once

#include <QString>
#include <QWidget>

namespace replivo {

// The clone run's progress bar: a blue gradient over the done part, the percentage in
// white across the middle.
class GradientProgressBar : public QWidget {
 public:
  explicit GradientProgressBar(QWidget* parent = nullptr);

  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  int Position() const { return position_; }
  // A maximum below the position lowers the position to it.
  void SetMaximum(int maximum);
  // Never past the maximum.
  void SetPosition(int position);
  // Moves on by one; never past the maximum.
  void StepIt();
  // Back to the start, for a new run of the given length.
  void Restart(int maximum);
  QString Text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
};

}  // namespace replivo
