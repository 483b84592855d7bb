#include "ui/LinkButton.h"

namespace replivo::ui {

QToolButton* NewLinkButton(const QString& text, const QString& accessibleName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName("LinkButton");
  button->setText(text);
  button->setAccessibleName(accessibleName);
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::StrongFocus);
  QFont font = button->font();
  font.setUnderline(!text.isEmpty());
  button->setFont(font);
  return button;
}

}  // namespace replivo::ui
