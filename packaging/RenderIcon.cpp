// Writes the program's icon as image files, so that the installed icons are the one the
// program draws for itself.
//   render-icon FOLDER SIZE...        FOLDER/SIZExSIZE.png for each size, for the icon theme
//   render-icon --ico FILE SIZE...    one Windows icon file holding every size, for the
//                                     Windows executable's icon resource
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IconFile.h"
#include "ui/Artwork.h"

namespace {

int WriteThemePictures(const QString& folder, const std::vector<int>& sizes) {
  const QIcon icon = replivo::ui::WindowIcon();
  for (const int size : sizes) {
    const QPixmap picture = icon.pixmap(QSize(size, size));
    const QString file = QString("%1/%2x%2.png").arg(folder).arg(size);
    // The icon holds these sizes exactly; any other answer would be a scaled copy.
    if (picture.size() != QSize(size, size) || !picture.save(file, "PNG")) {
      std::fprintf(stderr, "render-icon: cannot write %s\n", file.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}

int WriteIconFile(const QString& path, const std::vector<int>& sizes) {
  std::vector<QImage> pictures;
  for (const int size : sizes) pictures.push_back(replivo::ui::WindowIconPicture(size).toImage());
  const QByteArray data = replivo::packaging::IconFileData(pictures);
  QFile file(path);
  if (data.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush()) {
    std::fprintf(stderr, "render-icon: cannot write %s\n", path.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool iconFile = argc > 1 && std::strcmp(argv[1], "--ico") == 0;
  const int first = iconFile ? 2 : 1;
  if (argc < first + 2) {
    std::fputs("Usage: render-icon FOLDER SIZE...\n       render-icon --ico FILE SIZE...\n", stderr);
    return 2;
  }
  const QString target = QString::fromLocal8Bit(argv[first]);
  std::vector<int> sizes;
  for (int i = first + 1; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    if (size < 1 || size > 256) {
      std::fprintf(stderr, "render-icon: %s is no size from 1 to 256\n", argv[i]);
      return 2;
    }
    sizes.push_back(size);
  }
  QGuiApplication application(argc, argv);
  return iconFile ? WriteIconFile(target, sizes) : WriteThemePictures(target, sizes);
}
