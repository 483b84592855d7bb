#pragma once
// The main window's own colours. Its panels lie over a designed light picture, so they keep
// light colours with dark text whatever the desktop's palette: a dark desktop palette would
// otherwise turn the text light over the light picture, and the text would disappear.
#include <QPalette>
#include <QWidget>

namespace replivo::ui {

// Light surfaces, dark ink, the picture's blue for selections and links, in every colour
// group; disabled text is muted but still readable on white.
QPalette PanelPalette();

// Gives the window and every part it holds the panel palette. Each part gets it itself:
// under a style sheet, Qt gives a part the application's palette in place of its parent's,
// so a palette set on the window alone leaves the desktop's light text in the parts.
void UsePanelPalette(QWidget& window);

}  // namespace replivo::ui
