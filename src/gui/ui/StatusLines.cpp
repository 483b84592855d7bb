#include "ui/StatusLines.h"

#include <QLocale>

#include "engine/StatusTexts.h"
#include "ui/FittedPath.h"

namespace replivo {

StatusLines::StatusLines(QWidget* parent) : QWidget(parent) {
  // Across the foot of both cards, the left one under the folder list.
  setGeometry(19, 432, 716, 14);
  activityLine_ = new QLabel(texts::kIdle, this);
  activityLine_->setObjectName("ScanStatusLine");
  activityLine_->setGeometry(0, 0, 295, 14);
  statusLine_ = new QLabel(texts::kIdle, this);
  statusLine_->setObjectName("StatusLine");
  statusLine_->setGeometry(316, 0, 400, 14);
  statusLine_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  // On the caption row of the queue's card, which has room right of "QUEUE": always in
  // view, whatever the run panel shows, and beside the figures it speaks of.
  safetyLine_ = new QLabel(parent);
  safetyLine_->setObjectName("SafetyLine");
  safetyLine_->setGeometry(390, 229, 362, 14);
  safetyLine_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
}

void StatusLines::ShowSafety(const QString& text, bool warning) {
  safetyLine_->setText(ui::FittedPath(text.toStdString(), *safetyLine_));
  QFont font = safetyLine_->font();
  font.setBold(warning);
  safetyLine_->setFont(font);
}

QString StatusLines::PausedText(std::size_t queued) {
  return texts::kPausedBefore + QLocale().toString(static_cast<qulonglong>(queued)) +
         (queued == 1 ? texts::kPausedAfterOne : texts::kPausedAfter);
}

QString StatusLines::UnwatchedText(const UnwatchedSummary& summary) {
  return QString::fromStdString(UnwatchedFoldersText(summary, QLocale().groupSeparator().toStdString()));
}

void StatusLines::ShowStatus(const QString& text) {
  showsPaused_ = false;
  statusLine_->setText(text);
}

void StatusLines::ShowPaused(std::size_t queued) {
  showsPaused_ = true;
  const QString paused = PausedText(queued);
  if (statusLine_->text() != paused) statusLine_->setText(paused);
}

void StatusLines::ShowActivity(const QString& text) { activityLine_->setText(text); }

void StatusLines::ShowScanFolder(const std::string& folder) {
  activityLine_->setText(ui::FittedPath("Scanning " + folder, *activityLine_));
}

}  // namespace replivo
