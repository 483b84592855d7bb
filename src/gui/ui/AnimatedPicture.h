#pragma once

#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <vector>

namespace replivo {

// A picture that shows its frames in turn, centred, while it is visible.
class AnimatedPicture : public QLabel {
 public:
  AnimatedPicture(std::vector<QPixmap> frames, int intervalMs, QWidget* parent = nullptr);
  int Frame() const { return frame_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowFrame(int frame);

  std::vector<QPixmap> frames_;
  int frame_ = 0;
  QTimer timer_;
};

}  // namespace replivo
