/*
 * Draws every picture and icon the tests ask for and judges the pixels instead of comparing them
 * with stored images. The helpers turn each picture into ARGB32 and count its visible pixels and
 * distinct colours, which tells a real drawing from an empty or single-coloured one. The tests add
 * exact sizes and, for glyphs and animation frames, that the images differ from one another.
 * Pixmaps need a running Qt application, so the fixture creates it before the first test.
 */
#include "ui/Artwork.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <set>

#include "support/TestApplication.h"

namespace replivo::ui {
namespace {

// Shared by the busy animation and the tray's busy icons, which must have the same number of
// frames.
constexpr int kFrameCount = 8;
// Kept by hand: a glyph missing from this list is neither drawn nor compared by the tests below.
const std::vector<Glyph> kAllGlyphs = {Glyph::Minimize,    Glyph::Close,    Glyph::AddFolder,   Glyph::RemoveFolder,
                                       Glyph::SaveList,    Glyph::OpenList, Glyph::OpenStorage, Glyph::ViewFiles};

// Alpha is part of the value, so the same ink at two opacities counts as two colours. Antialiased
// edges therefore raise the count.
std::set<QRgb> DistinctColours(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
  }
  return colours;
}

// Any alpha above 0 counts, so a faint pixel is as visible here as an opaque one.
int VisiblePixels(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  int visible = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) visible += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  }
  return visible;
}

// A picture that shows something: drawn pixels in more than a handful of colours.
void ExpectDrawn(const QImage& image, std::size_t minimumColours) {
  // An ASSERT leaves only this function, not the calling test; it stops the counting on a null
  // image.
  ASSERT_FALSE(image.isNull());
  // More than a tenth of the area: for a 26 by 26 picture, 676 / 10 is 67, so at least 68 pixels
  // must show.
  EXPECT_GT(VisiblePixels(image), image.width() * image.height() / 10);
  EXPECT_GE(DistinctColours(image).size(), minimumColours);
}

// QIcon may return a smaller pixmap than asked for, but not a larger one, which is why callers
// also check the size. The common format lets two images be compared pixel by pixel.
QImage ImageOf(const QIcon& icon, QSize size, QIcon::Mode mode = QIcon::Normal) {
  return icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Asks for a size the icon really holds. QIcon::pixmap scales a larger picture down, so the size
// of its result would not show that one is missing.
bool HasSize(const QIcon& icon, QSize size) { return icon.availableSizes().contains(size); }

class ArtworkTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, not before each one.
  static void SetUpTestSuite() {
    replivo::testing::EnsureTestApplication("ui_tests");
  }
};

TEST_F(ArtworkTest, BackgroundCoversTheWholeWindowAndIsDesigned) {
  const QPixmap background = BackgroundPicture();
  EXPECT_EQ(background.size(), QSize(765, 472));
  ExpectDrawn(background.toImage(), 50);
}

TEST_F(ArtworkTest, TheWarningSignIsDrawnAtEveryPixelSizeATrayAsks) {
  const QIcon sign = WarningIcon();
  for (const int pixels : {16, 22, 24, 32, 44, 48, 64}) {
    // Adds the pixel size to every failure in this pass, including those reported inside
    // ExpectDrawn.
    SCOPED_TRACE(pixels);
    EXPECT_TRUE(HasSize(sign, QSize(pixels, pixels)));
    const QImage image = ImageOf(sign, QSize(pixels, pixels));
    EXPECT_EQ(image.size(), QSize(pixels, pixels));
    ExpectDrawn(image, 8);
  }
}

TEST_F(ArtworkTest, BackgroundIsOpaqueSoNothingBehindTheWindowShowsThrough) {
  const QImage image = BackgroundPicture().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(VisiblePixels(image), image.width() * image.height());
  // VisiblePixels accepts any alpha above 0, so the four corners are also checked for full
  // opacity. 764 and 471 are the last column and row of the 765 by 472 picture.
  for (const QPoint corner : {QPoint(0, 0), QPoint(764, 0), QPoint(0, 471), QPoint(764, 471)}) {
    EXPECT_EQ(qAlpha(image.pixel(corner)), 255);
  }
}

TEST_F(ArtworkTest, TopRightCornerUnderTheWindowButtonsIsPlain) {
  // Columns 700 to 756 and rows 8 to 33; a single colour there means no gradient or ornament runs
  // under the buttons.
  const QImage corner = BackgroundPicture().toImage().copy(700, 8, 57, 26);
  EXPECT_EQ(DistinctColours(corner).size(), 1u);
}

TEST_F(ArtworkTest, FolderListBackgroundHasTheAskedSize) {
  for (const QSize size : {QSize(293, 294), QSize(120, 60)}) {
    const QPixmap picture = FolderListBackground(size);
    EXPECT_EQ(picture.size(), size);
    EXPECT_EQ(VisiblePixels(picture.toImage()), size.width() * size.height());
  }
}

TEST_F(ArtworkTest, EveryGlyphIsDrawnAt16PixelsAndDiffersFromTheOthers) {
  std::vector<QImage> images;
  for (const Glyph glyph : kAllGlyphs) {
    const QIcon icon = ButtonGlyph(glyph);
    EXPECT_TRUE(HasSize(icon, QSize(16, 16)));
    const QImage image = ImageOf(icon, QSize(16, 16));
    EXPECT_EQ(image.size(), QSize(16, 16));
    // A thin glyph covers little of its square; the tenth that ExpectDrawn asks for would already
    // mean more than 25 of 256 pixels.
    EXPECT_GT(VisiblePixels(image), 6);
    EXPECT_GE(DistinctColours(image).size(), 3u);  // transparent, ink and an antialiased edge
    images.push_back(image);
  }
  for (std::size_t a = 0; a < images.size(); ++a) {
    // Starting at a + 1 compares each pair once and no image with itself: 28 pairs for eight
    // glyphs.
    for (std::size_t b = a + 1; b < images.size(); ++b) EXPECT_NE(images[a], images[b]) << a << " and " << b;
  }
}

TEST_F(ArtworkTest, GlyphsChangeUnderTheMouse) {
  for (const Glyph glyph : kAllGlyphs) {
    const QIcon icon = ButtonGlyph(glyph);
    // Active is the mode Qt uses for an icon under the mouse.
    EXPECT_NE(ImageOf(icon, QSize(16, 16), QIcon::Normal), ImageOf(icon, QSize(16, 16), QIcon::Active));
  }
}

TEST_F(ArtworkTest, CloneAndPauseImagesAre26PixelsAndDifferent) {
  const QPixmap clone = CloneImage();
  const QPixmap pause = PauseImage();
  EXPECT_EQ(clone.size(), QSize(26, 26));
  EXPECT_EQ(pause.size(), QSize(26, 26));
  ExpectDrawn(clone.toImage(), 10);
  ExpectDrawn(pause.toImage(), 10);
  EXPECT_NE(clone.toImage(), pause.toImage());
}

TEST_F(ArtworkTest, BusyAnimationHasEightDifferentFrames) {
  const std::vector<QPixmap> frames = BusyAnimationFrames();
  // Stops the test on a wrong count, before the frames are compared.
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrameCount));
  for (std::size_t index = 0; index < frames.size(); ++index) {
    EXPECT_EQ(frames[index].size(), QSize(20, 20));
    EXPECT_GE(DistinctColours(frames[index].toImage()).size(), 10u);
    // Every pair is compared, so a frame may not return later in the cycle either.
    for (std::size_t other = index + 1; other < frames.size(); ++other) {
      EXPECT_NE(frames[index].toImage(), frames[other].toImage()) << index << " and " << other;
    }
  }
}

TEST_F(ArtworkTest, ScanPanelPictureIsDrawn) {
  const QPixmap picture = ScanPanelPicture();
  EXPECT_EQ(picture.size(), QSize(28, 27));
  ExpectDrawn(picture.toImage(), 10);
}

TEST_F(ArtworkTest, QuickTipsPictureIsDrawn) {
  const QPixmap picture = QuickTipsPicture();
  EXPECT_EQ(picture.size(), QSize(737, 103));
  ExpectDrawn(picture.toImage(), 50);
}

TEST_F(ArtworkTest, TrayStaticIconHas16PixelsAndLargerSizes) {
  const QIcon icon = TrayStaticIcon();
  EXPECT_TRUE(HasSize(icon, QSize(16, 16)));
  EXPECT_TRUE(HasSize(icon, QSize(32, 32)));
  ExpectDrawn(ImageOf(icon, QSize(16, 16)), 10);
}

TEST_F(ArtworkTest, TrayBusyIconsAreEightDifferent20PixelFrames) {
  const std::vector<QIcon> icons = TrayBusyIcons();
  ASSERT_EQ(icons.size(), static_cast<std::size_t>(kFrameCount));
  std::vector<QImage> frames;
  for (const QIcon& icon : icons) {
    EXPECT_TRUE(HasSize(icon, QSize(20, 20)));
    frames.push_back(ImageOf(icon, QSize(20, 20)));
    ExpectDrawn(frames.back(), 10);
  }
  // Only neighbours are compared here. Writing index + 1 on the left keeps the unsigned bound from
  // wrapping if there are no frames.
  for (std::size_t index = 0; index + 1 < frames.size(); ++index) {
    EXPECT_NE(frames[index], frames[index + 1]) << index;
  }
  // The eighth neighbour pair, from the last frame back to the first, so that a repeated cycle has
  // no standing step.
  EXPECT_NE(frames.front(), frames.back());
}

TEST_F(ArtworkTest, WindowIconCoversSmallToLargeSizes) {
  const QIcon icon = WindowIcon();
  for (const int pixels : {16, 32, 48, 256}) EXPECT_TRUE(HasSize(icon, QSize(pixels, pixels))) << pixels;
  // At this size the tenth comes to more than 6553 of 65536 pixels.
  ExpectDrawn(ImageOf(icon, QSize(256, 256)), 50);
}

}  // namespace
}  // namespace replivo::ui
