// Writes the window icon as PNG files for the icon theme, so that the installed icon is the
// one the program draws for itself. Usage: render-icon FOLDER SIZE...
// Writes FOLDER/SIZExSIZE.png for each size.
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>

#include "ui/Artwork.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("Usage: render-icon FOLDER SIZE...\n", stderr);
    return 2;
  }
  QGuiApplication application(argc, argv);
  const QIcon icon = replivo::ui::WindowIcon();
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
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
