#pragma once

#include <QString>
#include <QToolButton>

namespace replivo::ui {

// A link over the window's picture: drawn as underlined words, or as nothing over a part
// of the picture that shows its words, yet a button to the keyboard (Tab reaches it, Space
// presses it) and to a screen reader, which reads its name.
QToolButton* NewLinkButton(const QString& text, const QString& accessibleName, QWidget* parent);

}  // namespace replivo::ui
