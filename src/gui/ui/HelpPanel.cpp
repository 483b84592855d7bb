#include "ui/HelpPanel.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/Artwork.h"
#include "ui/Fonts.h"
#include "ui/LinkButton.h"

namespace replivo {

HelpPanel::HelpPanel(const QString& name, const QString& title, const QRect& place, QWidget* parent) : QFrame(parent) {
  setGeometry(place);
  setObjectName(name);
  setAccessibleName(title);
  setStyleSheet(QString("QFrame#%1 { background: white; border: 1px solid rgb(200, 208, 220); border-radius: 6px; }").arg(name));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(5 + 8, 5 + 6, 5 + 8, 5 + 4);
  layout_->setSpacing(2);
  hide();
}

void HelpPanel::AddSection(const QString& heading, const QString& text) {
  auto* title = new QLabel(heading, this);
  title->setFont(ui::FamilyFont("Arial", 8, true));
  auto* body = new QLabel(text, this);
  body->setWordWrap(true);
  body->setIndent(10);
  layout_->addWidget(title);
  layout_->addWidget(body);
}

void HelpPanel::AddPicture(const QPixmap& picture) {
  auto* shown = new QLabel(this);
  shown->setPixmap(picture);
  shown->setAlignment(Qt::AlignCenter);
  layout_->addWidget(shown);
}

void HelpPanel::AddCloseLink() {
  closeLink_ = ui::NewLinkButton("Close", "Close " + accessibleName(), this);
  closeLink_->setFont(ui::FamilyFont("Arial", 8, true));
  QFont font = closeLink_->font();
  font.setUnderline(true);
  closeLink_->setFont(font);
  connect(closeLink_, &QToolButton::clicked, this, &QWidget::hide);
  layout_->addStretch(1);
  layout_->addWidget(closeLink_, 0, Qt::AlignHCenter);
  // Escape closes the panel as it closes a dialog, wherever the focus is within it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::hide);
}

void HelpPanel::ShowWithin(QPoint topLeft, int bottom) {
  const int height = layout_->totalHeightForWidth(width());
  resize(width(), height);
  move(topLeft.x(), std::min(topLeft.y(), bottom - height));
  Show();
}

void HelpPanel::Show() {
  show();
  raise();
  // The keyboard is in the panel: Space or Escape closes it.
  if (closeLink_ != nullptr) closeLink_->setFocus(Qt::OtherFocusReason);
}

HelpPanel* HelpPanel::SensitivityHelp(QWidget* parent) {
  auto* panel = new HelpPanel("SensitivityHelp", "Scan sensitivity help", QRect(317, 116, 435, 255), parent);
  panel->AddSection("Changes in files only",
                    "This option queues separate files that have been changed, and does not scan directories. This "
                    "option generally requires fewer resources.");
  panel->AddSection("Changes in files and file attributes",
                    "This option monitors file- and file attribute changes.  This is a more sensitive setting.");
  panel->AddSection("Changes in files and folders",
                    "Monitors files and folders, but ignores attribute changes.\r\nWhen a directory changes, it will "
                    "trigger a scan of that directory.");
  panel->AddSection("Changes in files, file attributes and folders",
                    "This monitors every possible change to your file system. A folder change will trigger a scan of "
                    "that folder. This option will result in frequent scans and requires the most resources.");
  panel->AddSection("Changes in folders only", "Monitors folder changes, and triggers a folder scan on change.");
  panel->AddCloseLink();
  return panel;
}

HelpPanel* HelpPanel::QuickTips(QWidget* parent) {
  auto* panel = new HelpPanel("QuickTips", "Quick tips", QRect(8, 47, 749, 410), parent);
  panel->AddSection("Welcome to Replivo!",
                    "Replivo allows you to clone files and folders automatically, without disturbing your computer "
                    "activities.");
  panel->AddSection("Folder Monitor",
                    "The Folder Monitor keeps an eye on your files, and activates the cloning process when the files "
                    "have been changed.\r\nSimply add your important folders to the Monitor List (on the left) to have "
                    "them cloned.");
  panel->AddSection("Scanning and Cloning",
                    "Replivo has two major activities: scanning and cloning. These activities can be done "
                    "simultaneously.\r\nIf a folder's contents have been changed, the Monitor initiates a folder scan "
                    "and sends the filenames to the \"File Queue\":");
  panel->AddPicture(ui::QuickTipsPicture());
  panel->AddSection("Settings",
                    "You can choose to manually start the file scan and cloning operation, but the automatic mode will "
                    "do everything for you (default).\r\nSelect a \"scan sensitivity\" that matches your needs, and "
                    "choose if you want all files to be cloned every time, or only the files that have been altered "
                    "(default).");
  panel->AddSection("Storage Directory",
                    "This is the location where all files will be placed. The original directory structure will be "
                    "preserved.");
  panel->AddCloseLink();
  return panel;
}

}  // namespace replivo
