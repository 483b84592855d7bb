#include "ui/GradientProgressBar.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include "support/TestApplication.h"

namespace replivo {
namespace {

// Pixels of the percentage text in the bar's middle band that stand out from what they
// are drawn on: dark ones over the light track, light ones over the blue part.
struct TextInk {
  int darkOnTrack = 0;
  int lightOnBlue = 0;
};

TextInk InkOf(const QImage& image) {
  TextInk ink;
  const QRgb track = image.pixel(image.width() - 3, image.height() / 2);
  for (int y = 2; y < image.height() - 2; ++y) {
    for (int x = image.width() / 2 - 30; x < image.width() / 2 + 30; ++x) {
      const QColor pixel = image.pixelColor(x, y);
      const bool blue = pixel.blue() > pixel.red() + 60;
      if (!blue && image.pixel(x, y) != track && pixel.lightness() < 100) ++ink.darkOnTrack;
      if (pixel.lightness() > 200 && !(image.pixel(x, y) == track)) ++ink.lightOnBlue;
    }
  }
  return ink;
}

QImage Drawn(int position) {
  GradientProgressBar bar;
  bar.resize(395, 23);
  bar.Restart(100);
  bar.SetPosition(position);
  return bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(GradientProgressBarTest, ThePercentageReadsOnTheTrackAndOnTheBlue) {
  testing::EnsureApplication();
  // Below half the text lies on the light track: it must be dark there.
  const TextInk early = InkOf(Drawn(10));
  EXPECT_GT(early.darkOnTrack, 20);
  // Past half it lies on the blue: white there.
  const TextInk late = InkOf(Drawn(90));
  EXPECT_GT(late.lightOnBlue, 20);
  EXPECT_EQ(late.darkOnTrack, 0);
}

}  // namespace
}  // namespace replivo
