#include "ui/GradientProgressBar.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/Fonts.h"

namespace replivo {

GradientProgressBar::GradientProgressBar(QWidget* parent) : QWidget(parent) {}

void GradientProgressBar::SetMaximum(int maximum) {
  maximum_ = std::max(maximum, minimum_);
  position_ = std::min(position_, maximum_);
  update();
}

void GradientProgressBar::Restart(int maximum) {
  position_ = minimum_;
  SetMaximum(maximum);
}

void GradientProgressBar::SetPosition(int position) {
  // std::clamp needs its lower bound not above the upper one; SetMaximum() sees to that by never
  // letting maximum_ fall below minimum_, which stays 0.
  position = std::clamp(position, 0, maximum_);
  if (position == position_) return;
  position_ = position;
  update();
}

void GradientProgressBar::StepIt() {
  position_ = std::min(position_ + 1, maximum_);
  update();
}

QString GradientProgressBar::Text() const {
  // An empty range, as after Restart(0), would divide by zero below.
  if (maximum_ == minimum_) return "0%";
  const long percent = std::lround(static_cast<double>(position_ - minimum_) * 100.0 / (maximum_ - minimum_));
  return QString::number(percent) + "%";
}

void GradientProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = rect();
  // A sunken border: dark above and left, light below and right.
  painter.setPen(QColor(160, 160, 160));
  painter.drawLine(frame.topLeft(), frame.topRight());
  painter.drawLine(frame.topLeft(), frame.bottomLeft());
  painter.setPen(QColor(255, 255, 255));
  painter.drawLine(frame.bottomLeft(), frame.bottomRight());
  painter.drawLine(frame.topRight(), frame.bottomRight());

  const QRect inside = frame.adjusted(1, 1, -1, -1);
  painter.fillRect(inside, palette().window());
  QRect done(inside.left(), inside.top(), 0, inside.height());
  if (maximum_ > minimum_ && position_ > minimum_) {
    done.setWidth(static_cast<int>(static_cast<qint64>(inside.width()) * (position_ - minimum_) / (maximum_ - minimum_)));
    QLinearGradient gradient(done.topLeft(), done.topRight());
    gradient.setColorAt(0, QColor(0, 69, 138));
    gradient.setColorAt(1, QColor(55, 103, 215));
    painter.fillRect(done, gradient);
  }
  painter.setFont(ui::FamilyFont("Arial", 8));
  // The text reads dark on the light track and white on the blue, wherever the edge
  // between them crosses it.
  painter.setClipRect(done);
  painter.setPen(Qt::white);
  painter.drawText(inside, Qt::AlignCenter, Text());
  painter.setClipRect(inside.adjusted(done.width(), 0, 0, 0));
  painter.setPen(QColor(31, 45, 61));
  painter.drawText(inside, Qt::AlignCenter, Text());
}

}  // namespace replivo
