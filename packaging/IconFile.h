#pragma once
// Windows' icon file format (.ico), which the Windows executable's icon resource is made
// from: one directory, then one picture per size.
#include <QByteArray>
#include <QImage>

#include <vector>

namespace replivo::packaging {

// Pictures of this width and wider are stored as PNG, the smaller ones as 32-bit bitmaps
// with their transparency mask, which every reader of icons understands.
inline constexpr int kPngIconWidth = 256;

// The .ico file holding `pictures` in the order given. Each must be square and at most
// 256 pixels wide; an empty result means one was not, or could not be encoded.
QByteArray IconFileData(const std::vector<QImage>& pictures);

}  // namespace replivo::packaging
