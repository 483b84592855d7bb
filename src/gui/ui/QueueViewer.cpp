#include "ui/QueueViewer.h"

#include <QVBoxLayout>

namespace replivo {

QueueViewer::QueueViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle("Queue list");
  resize(664, 424);
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);

  CueList = new QPlainTextEdit(this);
  CueList->setReadOnly(true);
  CueList->setFrameShape(QFrame::NoFrame);
  CueList->setLineWrapMode(QPlainTextEdit::NoWrap);
  CueList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont listFont("Arial");
  listFont.setPointSize(8);
  CueList->setFont(listFont);
  QPalette colours = CueList->palette();
  colours.setColor(QPalette::Base, QColor(226, 226, 226));
  CueList->setPalette(colours);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->addWidget(CueList);
}

void QueueViewer::ShowQueue(const std::vector<std::string>& paths) {
  QString text;
  for (const std::string& path : paths) {
    text += QString::fromStdString(path);
    text += '\n';
  }
  if (!text.isEmpty()) text.chop(1);
  CueList->setPlainText(text);
  show();
  raise();
}

}  // namespace replivo
