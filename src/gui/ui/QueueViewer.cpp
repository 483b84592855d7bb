#include "ui/QueueViewer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "ui/Fonts.h"

namespace replivo {

namespace {

QString CountText(std::size_t count) {
  if (count == 0) return "The queue is empty: every change has been copied.";
  if (count == 1) return "1 file waits to be copied:";
  return QString("%1 files wait to be copied:").arg(static_cast<qulonglong>(count));
}

}  // namespace

QueueViewer::QueueViewer(Reader read, QWidget* parent) : QWidget(parent, Qt::Window), read_(std::move(read)) {
  setWindowTitle("Queue list");
  resize(664, 424);
  setFont(ui::FamilyFont("Tahoma", 8));

  CountLine = new QLabel(this);
  CountLine->setContentsMargins(3, 2, 3, 2);
  CueList = new QPlainTextEdit(this);
  CueList->setReadOnly(true);
  CueList->setFrameShape(QFrame::NoFrame);
  CueList->setLineWrapMode(QPlainTextEdit::NoWrap);
  CueList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  CueList->setFont(ui::FamilyFont("Arial", 8));
  QPalette colours = CueList->palette();
  colours.setColor(QPalette::Base, QColor(226, 226, 226));
  // The grey stays whatever the desktop's palette, and so must dark text on it.
  colours.setColor(QPalette::Text, Qt::black);
  CueList->setPalette(colours);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(3);
  layout->addWidget(CountLine);
  layout->addWidget(CueList);

  refreshTimer_ = new QTimer(this);
  refreshTimer_->setObjectName("RefreshTimer");
  refreshTimer_->setInterval(1000);
  refreshTimer_->setSingleShot(true);
  connect(refreshTimer_, &QTimer::timeout, this, [this] {
    if (isVisible()) Refresh();
  });
}

void QueueViewer::ShowQueue(const QWidget* near) {
  Refresh();
  if (!placed_) PlaceOnScreen(near);
  show();
  raise();
  activateWindow();
}

void QueueViewer::QueueChanged(std::uint64_t version) {
  if (isVisible() && version != shownVersion_ && !refreshTimer_->isActive()) refreshTimer_->start();
}

void QueueViewer::Refresh() {
  QElapsedTimer took;
  took.start();
  const Contents contents = read_();
  shownVersion_ = contents.version;
  QString text;
  for (const std::string& path : contents.paths) {
    text += QString::fromStdString(path);
    text += '\n';
  }
  if (!text.isEmpty()) text.chop(1);
  const int scrolledTo = CueList->verticalScrollBar()->value();
  CueList->setPlainText(text);
  CueList->verticalScrollBar()->setValue(scrolledTo);
  CountLine->setText(CountText(contents.paths.size()));
  // A long queue takes a while to show: the program stays responsive between refreshes.
  refreshTimer_->setInterval(std::max<int>(1000, static_cast<int>(4 * took.elapsed())));
}

void QueueViewer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void QueueViewer::PlaceOnScreen(const QWidget* near) {
  const QScreen* screen = near != nullptr ? near->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame the window manager adds is not known before the first show: leave room for it.
  constexpr int kFrameRoom = 40;
  resize(std::min(width(), area.width() - kFrameRoom), std::min(height(), area.height() - kFrameRoom));
  QPoint centre = near != nullptr && near->isVisible() ? near->frameGeometry().center() : area.center();
  QRect place(QPoint(0, 0), size());
  place.moveCenter(centre);
  place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() - width() - kFrameRoom / 2)));
  place.moveTop(std::max(area.top() + kFrameRoom / 2, std::min(place.top(), area.bottom() - height() - kFrameRoom / 2)));
  move(place.topLeft());
  placed_ = true;
}

}  // namespace replivo
