#pragma once
// The fonts the windows name. A QGuiApplication must exist before these are called.
#include <QFont>
#include <QString>

namespace replivo::ui {

// The named family, at a size in points. Where the family is missing, Qt on Windows
// takes the first family of the alphabet that has the letters (a serif face, a symbol
// or a math font, whatever the machine holds first; a math font's glyph boxes are so tall
// that a line edit places its text above its own frame). There the family falls back to
// a face of the same widths, else to DejaVu Sans, else to the system's dialog font.
// Elsewhere the platform's own substitution (fontconfig's) finds the nearest face, and
// is left to it.
QFont FamilyFont(const QString& family, int points, bool bold = false);

// The same for a size in pixels, for the pictures.
QFont FamilyFontInPixels(const QString& family, int pixels);

}  // namespace replivo::ui
