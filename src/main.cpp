#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/InstanceChannel.h"
#include "app/StatusCommand.h"
#include "app/StorageCommands.h"
#include "ui/ReplivoApplication.h"
#include "app/Controller.h"
#include "app/ProgramSettings.h"
#include "platform/Console.h"
#include "platform/DataFolder.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "platform/ProcessEnvironment.h"
#include "ui/Artwork.h"
#include "ui/MainWindow.h"
#include "ui/ProgramEnd.h"
#include "ui/Prompter.h"

namespace {

// The entry that starts the program at login runs in another working folder: a data folder
// given relative to this one must reach it as the same folder, written in the platform's
// own form. The text is UTF-8 on every platform.
std::string AbsoluteDataFolder(const std::string& folder) {
  if (folder.empty()) return {};
  std::error_code error;
  std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(std::u8string(folder.begin(), folder.end())), error);
  if (error) return folder;
  const std::u8string text = absolute.make_preferred().u8string();
  return {text.begin(), text.end()};
}

// A second start only asks the running copy to show its window; it reads and writes none
// of the data files. Returns the lock when this is the only copy.
std::unique_ptr<replivo::platform::InstanceLock> BecomeTheOnlyCopy(const std::string& dataFolder, QString& channelPath) {
  const std::string executable = replivo::platform::ExecutableFileName();
  // Without a runtime folder the lock lives in the data folder, which must exist for it.
  replivo::platform::CreatePrivateFolderPath(dataFolder);
  channelPath = QString::fromStdString(replivo::platform::InstanceChannelPath(executable, dataFolder));
  return replivo::platform::TryLockInstance(executable, dataFolder);
}

}  // namespace

int main(int argc, char** argv) {
  const replivo::CommandLine commandLine = replivo::ParseCommandLine(replivo::platform::ProgramArguments(argc, argv));
  // What has no window speaks through the console it was started from.
  if (!commandLine.error.empty() || commandLine.showHelp || commandLine.showVersion || commandLine.noWindow ||
      commandLine.showStatus || replivo::RunsOnStorageFolder(commandLine)) {
    replivo::platform::UseStartingConsole();
  }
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
  // Asked beside a running copy or without one: it takes no lock, needs no display and
  // writes nothing.
  if (commandLine.showStatus) {
    const std::string dataFolder =
        commandLine.dataFolder.empty() ? replivo::platform::DefaultDataFolder() : commandLine.dataFolder;
    return replivo::RunStatusCommand({.dataFolder = dataFolder, .json = commandLine.json}, stdout);
  }
  // Reading the storage folder needs no display, no lock and no engine: it works beside a
  // running copy and writes nothing to the data folder.
  if (replivo::RunsOnStorageFolder(commandLine)) {
    const std::string dataFolder =
        commandLine.dataFolder.empty() ? replivo::platform::DefaultDataFolder() : commandLine.dataFolder;
    return replivo::RunStorageCommand(commandLine, dataFolder, stdout, stderr);
  }
  if (commandLine.noWindow) {
    // Nothing is shown, so no display is needed; one named on purpose is still used.
    if (!replivo::platform::HasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
  } else if (!replivo::platform::HasDisplay()) {
    std::fputs("replivo: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
               "To run without a display, set QT_QPA_PLATFORM=offscreen.\n",
               stderr);
    return 1;
  }
  const std::string dataFolder =
      commandLine.dataFolder.empty() ? replivo::platform::DefaultDataFolder() : commandLine.dataFolder;

  replivo::ReplivoApplication application(argc, argv);
  QApplication::setApplicationName("Replivo");
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(replivo::ui::WindowIcon());

  QString channelPath;
  std::unique_ptr<replivo::platform::InstanceLock> lock;
  try {
    lock = BecomeTheOnlyCopy(dataFolder, channelPath);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "replivo: %s\n", failure.what());
    return 1;
  }
  if (!lock) {
    if (!replivo::InstanceChannel::AskToShow(channelPath)) {
      std::fputs("replivo: another copy is running but did not answer.\n", stderr);
    }
    return 0;
  }

  replivo::platform::RaiseOpenFileLimit();

  // Ask for the end signals before anything can be lost to them.
  // Where the system ends a session through the window instead (Windows), there is none.
  std::optional<QSocketNotifier> endRequest;
  if (const int descriptor = replivo::platform::TerminationRequestDescriptor(); descriptor >= 0) {
    endRequest.emplace(descriptor, QSocketNotifier::Read);
  }

  // A copy killed while it saved a data file leaves the half-written new version beside
  // it; the file itself is whole, and nobody else writes there while the lock is ours.
  for (const char* name : {"settings.dat", "folders.dat", "queue.dat"}) {
    replivo::platform::RemoveLeftoverReplacements(replivo::platform::JoinPath(dataFolder, name));
  }

  // The settings file is read once here; the controller writes it when the options change
  // and at the end.
  replivo::ProgramSettings settings(replivo::platform::JoinPath(dataFolder, "settings.dat"));
  try {
    settings.Load();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "replivo: %s\n", failure.what());
    return 1;
  }
  replivo::MessageBoxPrompter messageBoxes;
  replivo::UnattendedPrompter unattended;
  replivo::Prompter& prompter = commandLine.noWindow ? static_cast<replivo::Prompter&>(unattended) : messageBoxes;
  replivo::Controller controller({dataFolder, &settings, AbsoluteDataFolder(commandLine.dataFolder)});
  replivo::MainWindow window(controller, {commandLine.firstRun, &prompter, !commandLine.noWindow});
  application.SetFailureHandler([&window](const QString& message) { window.ReportFailure(message); });
  replivo::ProgramEnd programEnd(window, controller);
  // An end asked for before the event loop runs (while the first-run question is open, say)
  // must not be lost: the loop is then not entered at all.
  if (endRequest) {
    QObject::connect(&*endRequest, &QSocketNotifier::activated, &window, [&programEnd] {
      replivo::platform::ClearTerminationRequests();
      programEnd.RequestEnd();
    });
  }
  // The console's requests come on a thread of the system's.
  replivo::platform::OnConsoleEndRequest([&programEnd] {
    QMetaObject::invokeMethod(&programEnd, &replivo::ProgramEnd::RequestEnd, Qt::QueuedConnection);
  });

  replivo::InstanceChannel channel(channelPath);
  QObject::connect(&channel, &replivo::InstanceChannel::ShowRequested, &window, &replivo::MainWindow::OnSecondStart);
  if (!channel.Listen()) controller.Log("A second start cannot reach this copy: " + channelPath.toStdString());

  // For the benchmarks: how long the UI thread was ever kept from its events.
  const bool reportHeartbeat = qEnvironmentVariableIsSet("REPLIVO_UI_HEARTBEAT");
  QTimer heartbeat;
  QElapsedTimer sinceBeat;
  qint64 worstGap = 0;
  if (reportHeartbeat) {
    heartbeat.setInterval(10);
    // The close saves the queue on this thread on purpose: it counts no more.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      const qint64 gap = sinceBeat.restart();
      if (!controller.Closing()) worstGap = std::max(worstGap, gap);
    });
  }

  // Counted from before the start: until the event loop first runs, the start holds the
  // UI thread, and that hold is the first gap.
  if (reportHeartbeat) {
    sinceBeat.start();
    heartbeat.start();
  }
  window.Start();
  if (commandLine.noWindow) {
    window.StartWithoutWindow();
  } else {
    window.show();
  }
  window.StartCatchUpScan();
  int code = 0;
  if (!programEnd.EndRequested() || !window.CloseAccepted()) code = QApplication::exec();
  heartbeat.stop();
  programEnd.Finish();
  replivo::platform::OnConsoleEndRequest({});
  if (reportHeartbeat) std::fprintf(stderr, "ui-heartbeat worst-gap-ms=%lld\n", static_cast<long long>(worstGap));
  // Something the close could not save ends the program with a failure.
  if (code == 0 && (controller.SaveFailed() || !programEnd.SettingsSaved())) code = 1;
  return code;
}
