#include "ui/ProgramEnd.h"

#include <QGuiApplication>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include "app/Controller.h"
#include "ui/MainWindow.h"

namespace replivo {

ProgramEnd::ProgramEnd(MainWindow& window, Controller& controller, QObject* parent)
    : QObject(parent), window_(window), controller_(controller) {
#if QT_CONFIG(sessionmanager)
  // The system waits for the answer, and may end the program right after it.
  connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { SessionEnding(); },
          Qt::DirectConnection);
#endif
  // At the end of a session this comes while the system waits, and is the last the program
  // runs; at the end of the event loop it comes before exec returns.
  connect(qGuiApp, &QCoreApplication::aboutToQuit, this, &ProgramEnd::Finish, Qt::DirectConnection);
}

void ProgramEnd::RequestEnd() {
  endRequested_ = true;
  window_.CloseWithoutQuestion();
}

void ProgramEnd::SessionEnding() {
  if (finished_ || controller_.Closing()) return;
  window_.SaveBeforeSessionEnd();
}

void ProgramEnd::Finish() {
  if (finished_) return;
  if (!window_.CloseAccepted()) window_.CloseWithoutQuestion();
  finished_ = true;
  window_.Shutdown();
  settingsSaved_ = controller_.FlushSettings();
}

}  // namespace replivo
