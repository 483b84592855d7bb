// The Windows icon file made of the program's icon, read back by Qt's own ICO reader
// (the imageformats plugin): every entry must come back as the picture that went in.
#include "IconFile.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestApplication.h"
#include "ui/Artwork.h"

namespace replivo::packaging {
namespace {

// The sizes the Windows build puts in replivo.ico.
const std::vector<int> kIconSizes = {16, 20, 24, 32, 40, 48, 64, 256};

class IconFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { replivo::testing::EnsureTestApplication("icon_file_tests"); }
};

std::vector<QImage> IconPictures() {
  std::vector<QImage> pictures;
  for (const int size : kIconSizes) pictures.push_back(ui::WindowIconPicture(size).toImage());
  return pictures;
}

// Where `read` differs from `written`, compared as straight (not premultiplied) colours as
// the file holds them; fully transparent pixels have no colour worth comparing. Empty when
// they are the same.
std::string FirstDifference(const QImage& read, const QImage& written) {
  const QImage a = read.convertToFormat(QImage::Format_ARGB32);
  const QImage b = written.convertToFormat(QImage::Format_ARGB32);
  if (a.size() != b.size()) return "another size";
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb got = a.pixel(x, y);
      const QRgb wanted = b.pixel(x, y);
      if (got != wanted && (qAlpha(got) != 0 || qAlpha(wanted) != 0)) {
        return QString("(%1, %2) is #%3, not #%4")
            .arg(x)
            .arg(y)
            .arg(got, 8, 16, QChar('0'))
            .arg(wanted, 8, 16, QChar('0'))
            .toStdString();
      }
    }
  }
  return {};
}

TEST_F(IconFileTest, QtsReaderGetsBackEveryPictureUnchanged) {
  const std::vector<QImage> pictures = IconPictures();
  QByteArray data = IconFileData(pictures);
  ASSERT_FALSE(data.isEmpty());
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  ASSERT_EQ(reader.imageCount(), static_cast<int>(pictures.size())) << reader.errorString().toStdString();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(static_cast<int>(i)));
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << "entry " << i << ": " << reader.errorString().toStdString();
    EXPECT_EQ(read.size(), pictures[i].size()) << "entry " << i;
    EXPECT_EQ(FirstDifference(read, pictures[i]), "") << kIconSizes[i] << " pixels";
  }
}

// Each directory entry names its size (0 for 256) and points at a 32-bit bitmap below
// 256 pixels, at a PNG from there on.
TEST_F(IconFileTest, EntriesAreBitmapsBelow256PixelsAndPngAt256) {
  const QByteArray data = IconFileData(IconPictures());
  ASSERT_GE(data.size(), 6 + 16 * static_cast<int>(kIconSizes.size()));
  const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
  EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 2), 1);  // an icon
  ASSERT_EQ(qFromLittleEndian<quint16>(bytes + 4), kIconSizes.size());
  for (std::size_t i = 0; i < kIconSizes.size(); ++i) {
    const uchar* entry = bytes + 6 + 16 * i;
    const int size = kIconSizes[i];
    EXPECT_EQ(entry[0], size % 256) << size;
    EXPECT_EQ(entry[1], size % 256) << size;
    EXPECT_EQ(qFromLittleEndian<quint16>(entry + 6), 32) << size;
    const quint32 length = qFromLittleEndian<quint32>(entry + 8);
    const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
    ASSERT_LE(static_cast<qint64>(offset) + length, data.size()) << size;
    const QByteArray image = data.mid(offset, length);
    if (size >= kPngIconWidth) {
      EXPECT_TRUE(image.startsWith("\x89PNG\r\n\x1a\n")) << size;
    } else {
      const auto* header = reinterpret_cast<const uchar*>(image.constData());
      EXPECT_EQ(qFromLittleEndian<quint32>(header), 40u) << size;
      EXPECT_EQ(qFromLittleEndian<qint32>(header + 8), 2 * size) << size;  // colours and mask
      EXPECT_EQ(qFromLittleEndian<quint16>(header + 14), 32) << size;
      // Colours, then a mask row of whole 32-bit words per pixel row.
      EXPECT_EQ(length, 40u + size * size * 4 + size * ((size + 31) / 32 * 4)) << size;
    }
  }
}

TEST_F(IconFileTest, RefusesPicturesAnIconCannotHold) {
  const struct {
    const char* what;
    QSize size;
  } cases[] = {{"not square", QSize(32, 16)}, {"wider than 256", QSize(512, 512)}, {"empty", QSize(0, 0)}};
  for (const auto& invalid : cases) {
    QImage picture;
    if (!invalid.size.isEmpty()) {
      picture = QImage(invalid.size, QImage::Format_ARGB32);
      picture.fill(Qt::blue);
    }
    EXPECT_TRUE(IconFileData({ui::WindowIconPicture(16).toImage(), picture}).isEmpty()) << invalid.what;
  }
}

}  // namespace
}  // namespace replivo::packaging
