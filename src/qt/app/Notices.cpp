#include "app/Notices.h"

#include "engine/StatusTexts.h"

namespace replivo {

void Notices::ShowBalloon(const QString& text, NoticeKind kind) { emit Notice(texts::kProgramName, text, kind); }

void Notices::Warn(const std::string& status, const std::string& balloon, NoticeKind kind) {
  if (!status.empty()) ShowStatus(status);
  if (!balloon.empty()) ShowBalloon(QString::fromStdString(balloon), kind);
  Log(!balloon.empty() ? balloon : status);
}

}  // namespace replivo
