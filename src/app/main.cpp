/*
 * Parses the arguments, loads the saved queue from the data folder and shows a window with that
 * folder and the number of queued files. Argument errors, help and version end the program before
 * QApplication is built, so they need no display. A queue that fails to load does not stop the
 * start: the failure's text takes the place of the count.
 */
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QString>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/EngineState.h"
#include "engine/QueueOperations.h"
#include "platform/DataFolder.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"

namespace {

std::vector<std::string> ArgumentsOf(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace

int main(int argc, char** argv) {
  const replivo::CommandLine commandLine = replivo::ParseCommandLine(ArgumentsOf(argc, argv));
  // Tested before help and version, so an error wins even when one of those flags is set too.
  if (!commandLine.error.empty()) {
    std::fprintf(stderr, "replivo: %s\n%s", commandLine.error.c_str(), replivo::UsageText().c_str());
    return 2;
  }
  if (commandLine.showHelp) {
    std::fputs(replivo::UsageText().c_str(), stdout);
    return 0;
  }
  if (commandLine.showVersion) {
    std::printf("replivo %s\n", REPLIVO_VERSION);
    return 0;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName("Replivo");

  const std::string dataFolder =
      commandLine.dataFolder.empty() ? replivo::platform::DefaultDataFolder() : commandLine.dataFolder;
  replivo::EngineState state;
  state.QueueFilePath = replivo::platform::JoinPath(dataFolder, "queue.dat");
  state.FileQueue = std::make_unique<replivo::FileQueue>(replivo::platform::UserCollationLocale());
  QString status;
  try {
    // With no queue file the queue stays empty and the status reads "0 files queued."
    if (replivo::platform::FileExists(state.QueueFilePath)) replivo::LoadQueueFile(state);
    status = QString("%1 files queued.").arg(state.FileQueue->Count());
  } catch (const std::exception& failure) {
    status = QString::fromStdString(failure.what());
  }

  // The engine is in place; the main window, tray and workers follow.
  QMainWindow window;
  window.setWindowTitle("Replivo");
  // Both texts go into one arg call, which fills the two places at once: a "%2" inside the
  // folder's path stays as it is. The window takes ownership of the label below.
  auto* label = new QLabel(QString("Data folder: %1\n%2")
                               .arg(QString::fromStdString(dataFolder), status));
  label->setMargin(24);
  window.setCentralWidget(label);
  window.show();
  return QApplication::exec();
}
