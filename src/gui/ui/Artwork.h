#pragma once
// The program's pictures, drawn with QPainter so that they need no image files and
// stay sharp at every size. All of them share one palette and one line style.
// A QGuiApplication must exist before any of these is called.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <vector>

namespace replivo::ui {

enum class Glyph { Minimize, Close, AddFolder, RemoveFolder, SaveList, OpenList, OpenStorage, ViewFiles };

QPixmap BackgroundPicture();                 // 765 x 472, the whole main window behind its controls
QPixmap FolderListBackground(QSize size);    // drawn under the folder list
QIcon ButtonGlyph(Glyph which);              // 16 x 16 (and 32 x 32 for high-density screens)
QPixmap CloneImage();                        // 26 x 26, the clone button while idle: "start copying"
QPixmap PauseImage();                        // 26 x 26, the clone button while copying: "pause"
std::vector<QPixmap> BusyAnimationFrames();  // eight 20 x 20 frames of the busy spinner
QPixmap ScanPanelPicture();                  // 28 x 27, on the grey "Scanning..." panel
QPixmap QuickTipsPicture();                  // 737 x 103, the road of a change from watched folder to storage
QIcon TrayStaticIcon();                      // idle tray icon: 16 x 16, plus larger sizes
std::vector<QIcon> TrayBusyIcons();          // eight 20 x 20 frames of the tray icon while copying
QIcon WindowIcon();                          // the application icon, 16 to 256 pixels
QPixmap WindowIconPicture(int pixels);       // the application icon drawn at exactly this size
QIcon WarningIcon();                         // the warning sign, 16 to 64 pixels

}  // namespace replivo::ui
