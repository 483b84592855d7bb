#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace replivo::ui {
namespace {

QFont OfFamily(const QString& family) {
  QFont font(family);
#ifdef Q_OS_WIN
  QStringList families{family};
  // Faces made to the widths of Arial, which the window's rows are laid out for; Wine
  // finds them among the host's fonts.
  if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
    families << QStringLiteral("Liberation Sans") << QStringLiteral("Arimo") << QStringLiteral("Nimbus Sans");
  // The face the rows are also checked against (a fresh Linux machine's), before Wine's own
  // dialog font, whose small sizes Wine draws with pieces of letters missing.
  families << QStringLiteral("DejaVu Sans") << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  families.removeDuplicates();
  font.setFamilies(families);
#endif
  return font;
}

}  // namespace

QFont FamilyFont(const QString& family, int points, bool bold) {
  QFont font = OfFamily(family);
  font.setPointSize(points);
  font.setBold(bold);
  return font;
}

QFont FamilyFontInPixels(const QString& family, int pixels) {
  QFont font = OfFamily(family);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace replivo::ui
