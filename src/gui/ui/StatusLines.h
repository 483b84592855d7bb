#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <string>

#include "monitor/UnwatchedFolders.h"

namespace replivo {

// The two lines along the window's foot: on the left what the monitor and the scans do,
// on the right the program's general status.
class StatusLines : public QWidget {
 public:
  explicit StatusLines(QWidget* parent = nullptr);

  // "Paused: ... files wait. ..." for a paused run with this many files queued.
  static QString PausedText(std::size_t queued);
  // "2,000 folders not watched (inotify limit): scanned every 5 minutes", in the
  // user's digit grouping; empty when every folder is watched.
  static QString UnwatchedText(const UnwatchedSummary& summary);

  void ShowStatus(const QString& text);
  QString Status() const { return statusLine_->text(); }
  // The status of a run the user paused, with the files that wait.
  void ShowPaused(std::size_t queued);
  // The status line says that a run is paused, and nothing has been said since.
  bool ShowsPaused() const { return showsPaused_; }

  // Whether every change is safe, at the right of the queue's caption; in bold while the
  // tray warns of it.
  void ShowSafety(const QString& text, bool warning);
  QString Safety() const { return safetyLine_->text(); }

  // The monitor and scan line.
  void ShowActivity(const QString& text);
  // "Scanning" and the folder, cut to the line's width.
  void ShowScanFolder(const std::string& folder);

 private:
  QLabel* activityLine_;
  QLabel* statusLine_;
  QLabel* safetyLine_;
  bool showsPaused_ = false;
};

}  // namespace replivo
