#include "IconFile.h"

#include <QBuffer>
#include <QtEndian>

#include <cstdint>

namespace replivo::packaging {
namespace {

constexpr int kDirectoryHeaderBytes = 6;
constexpr int kDirectoryEntryBytes = 16;
constexpr int kBitmapHeaderBytes = 40;

void AppendLittleEndian16(QByteArray& out, std::uint16_t value) {
  const std::uint16_t little = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

void AppendLittleEndian32(QByteArray& out, std::uint32_t value) {
  const std::uint32_t little = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

QByteArray PngData(const QImage& picture) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG")) return {};
  return data;
}

// A device-independent bitmap as icons hold it: the header says twice the height, for the
// colour rows and the mask rows that follow them; both run bottom row first. The colours
// are 32-bit BGRA with straight (not premultiplied) alpha; the 1-bit mask, each row padded
// to 32 bits, marks the fully transparent pixels, for readers that ignore the alpha.
QByteArray BitmapData(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const int size = image.width();
  const int maskRowBytes = (size + 31) / 32 * 4;
  QByteArray data;
  AppendLittleEndian32(data, kBitmapHeaderBytes);
  AppendLittleEndian32(data, size);      // width
  AppendLittleEndian32(data, 2 * size);  // height of colours and mask together
  AppendLittleEndian16(data, 1);         // planes
  AppendLittleEndian16(data, 32);        // bits per pixel
  AppendLittleEndian32(data, 0);         // BI_RGB: not compressed
  AppendLittleEndian32(data, size * size * 4 + size * maskRowBytes);
  for (int unused = 0; unused < 4; ++unused) AppendLittleEndian32(data, 0);  // resolution, palette
  for (int y = size - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < size; ++x) AppendLittleEndian32(data, row[x]);  // 0xAARRGGBB is B, G, R, A in memory
  }
  for (int y = size - 1; y >= 0; --y) {
    QByteArray maskRow(maskRowBytes, '\0');
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < size; ++x) {
      if (qAlpha(row[x]) == 0) maskRow[x / 8] = static_cast<char>(maskRow[x / 8] | (0x80 >> (x % 8)));
    }
    data.append(maskRow);
  }
  return data;
}

}  // namespace

QByteArray IconFileData(const std::vector<QImage>& pictures) {
  std::vector<QByteArray> entries;
  for (const QImage& picture : pictures) {
    const int size = picture.width();
    if (picture.isNull() || picture.height() != size || size > 256) return {};
    QByteArray entry = size >= kPngIconWidth ? PngData(picture) : BitmapData(picture);
    if (entry.isEmpty()) return {};
    entries.push_back(std::move(entry));
  }
  QByteArray file;
  AppendLittleEndian16(file, 0);  // reserved
  AppendLittleEndian16(file, 1);  // an icon, not a cursor
  AppendLittleEndian16(file, static_cast<std::uint16_t>(entries.size()));
  std::uint32_t offset = kDirectoryHeaderBytes + kDirectoryEntryBytes * static_cast<std::uint32_t>(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int size = pictures[i].width();
    file.append(static_cast<char>(size == 256 ? 0 : size));  // width; 0 stands for 256
    file.append(static_cast<char>(size == 256 ? 0 : size));  // height
    file.append('\0');                                       // no palette
    file.append('\0');                                       // reserved
    AppendLittleEndian16(file, 1);                           // planes
    AppendLittleEndian16(file, 32);                          // bits per pixel
    AppendLittleEndian32(file, static_cast<std::uint32_t>(entries[i].size()));
    AppendLittleEndian32(file, offset);
    offset += static_cast<std::uint32_t>(entries[i].size());
  }
  for (const QByteArray& entry : entries) file.append(entry);
  return file;
}

}  // namespace replivo::packaging
