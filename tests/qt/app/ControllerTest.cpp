// The controller's rules, without a window: real folders, the real clone index and workers
// on a real event loop; only the change watcher is scripted and the clock stepped, so that
// no rule here waits for time to pass.
#include "app/Controller.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/ProgramSettings.h"
#include "engine/SettleTimes.h"
#include "storage/ListFile.h"
#include "platform/FileSystem.h"
#include "platform/common/HistoryRecord.h"
#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/RecordingSink.h"
#include "support/ScopedMount.h"
#include "support/SteppedClock.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using replivo::testing::Exists;
using replivo::testing::PumpUntil;
using replivo::testing::ReadFile;
using replivo::testing::SteppedClock;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;
using std::chrono::milliseconds;
using Clock = ControllerSetup::Clock;

// The change watcher the controller starts, with the reports the test writes. The
// controller starts it on a thread of its own, and takes the reports on the UI thread.
class ScriptedWatcher {
 public:
  struct Start {
    std::vector<std::string> folders;
    TShellNotifyEvents events;
    std::vector<std::string> skipped;
    platform::FolderFilter excluded = {};
  };

  FolderWatcher::Starter Starter() {
    return [shared = shared_](const std::vector<std::string>& folders, TShellNotifyEvents events,
                              platform::WakeOwner wake, const std::vector<std::string>& skipped,
                              const platform::FolderFilter& excluded) {
      std::unique_lock lock(shared->mutex);
      // A large tree takes a while to watch: a held start ends when the test lets it.
      shared->released.wait(lock, [&] { return !shared->held; });
      if (!shared->failure.empty() && shared->failureIsLimit) throw platform::WatcherLimitError(shared->failure);
      if (!shared->failure.empty()) throw platform::FileError(shared->failure);
      shared->starts.push_back({folders, events, skipped, excluded});
      shared->waiting.clear();
      shared->wake = std::move(wake);
      return std::make_unique<Watcher>(shared, ++shared->generation);
    };
  }

  // A change, as the platform's watcher reports it.
  void Report(TShellNotifyEvent kind, const std::string& path) {
    Add({platform::WatchReport::Type::Change, kind, path, {}});
  }
  // A write to a file its writer still has open.
  void ReportStillOpen(const std::string& path) {
    Add({platform::WatchReport::Type::Change, neUpdateItem, path, {}, true});
  }
  void Overflow() { Add({platform::WatchReport::Type::Overflow, neOther, {}, {}}); }
  void Warning(const std::string& text) { Add({platform::WatchReport::Type::Warning, neOther, text, {}}); }
  // A listed folder away with its drive, and back.
  void Gone(const std::string& folder) { Add({platform::WatchReport::Type::FolderGone, neOther, folder, {}}); }
  void Back(const std::string& folder) { Add({platform::WatchReport::Type::FolderBack, neOther, folder, {}}); }
  void UnwatchedChanged() { Add({platform::WatchReport::Type::UnwatchedChanged, neOther, {}, {}}); }
  // The folders every watcher gives as left unwatched, from now on.
  void LeaveUnwatched(std::vector<platform::UnwatchedFolder> folders) {
    std::lock_guard lock(shared_->mutex);
    shared_->unwatched = std::move(folders);
  }
  // Every later start fails with this text (none: they start again); limit: as the
  // system's limit on watchers does.
  void FailStarts(const std::string& text, bool limit = false) {
    std::lock_guard lock(shared_->mutex);
    shared_->failure = text;
    shared_->failureIsLimit = limit;
  }
  // Starts wait until they are let go.
  void HoldStarts() {
    std::lock_guard lock(shared_->mutex);
    shared_->held = true;
  }
  void LetStartsGo() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->held = false;
    }
    shared_->released.notify_all();
  }
  std::vector<Start> Starts() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->starts;
  }

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::deque<platform::WatchReport> waiting;
    platform::WakeOwner wake;
    std::vector<Start> starts;
    std::string failure;
    bool failureIsLimit = false;
    std::vector<platform::UnwatchedFolder> unwatched;
    bool held = false;
    std::condition_variable released;
    unsigned generation = 0;  // of the newest watcher; only it is given reports
  };
  class Watcher : public platform::ChangeWatcher {
   public:
    Watcher(std::shared_ptr<Shared> shared, unsigned generation) : shared_(std::move(shared)), generation_(generation) {}
    std::optional<platform::WatchReport> TakeReport() override {
      std::lock_guard lock(shared_->mutex);
      if (generation_ != shared_->generation || shared_->waiting.empty()) return std::nullopt;
      platform::WatchReport report = std::move(shared_->waiting.front());
      shared_->waiting.pop_front();
      return report;
    }
    std::vector<platform::UnwatchedFolder> UnwatchedFolders() const override {
      std::lock_guard lock(shared_->mutex);
      return shared_->unwatched;
    }

   private:
    std::shared_ptr<Shared> shared_;
    unsigned generation_;
  };

  void Add(platform::WatchReport report) {
    platform::WakeOwner wake;
    {
      std::lock_guard lock(shared_->mutex);
      ASSERT_TRUE(shared_->wake) << "no watcher was started";
      // The owner is woken when reports begin to wait after none did.
      if (shared_->waiting.empty()) wake = shared_->wake;
      shared_->waiting.push_back(std::move(report));
    }
    if (wake) wake();
  }

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

struct NoticeSeen {
  std::string text;
  NoticeKind kind;
};

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    replivo::testing::CoreApplication();
    std::filesystem::create_directories(storage);
    std::filesystem::create_directories(source);
    Make();
  }
  void TearDown() override {
    // The controller's end waits for a start still going.
    watcher.LetStartsGo();
    controller.reset();
  }

  // A controller as the program makes it, with the scripted watcher and the stepped clock;
  // what it tells is recorded anew.
  void Make() {
    controller.reset();
    log.clear();
    status.clear();
    notices.clear();
    runsStarted = 0;
    runEnds.clear();
    scanEnds.clear();
    missingSignals.clear();
    backSignals = 0;
    monitorStates.clear();
    ControllerSetup setup{
        data, &settings, {}, realWatcher ? FolderWatcher::Starter{} : watcher.Starter(), clock.Function(), [this] {
          if (holdLoad) holdLoad();
        }};
    setup.storageLookInterval = storageLookInterval;
    setup.wallClock = [this] { return wallSeconds.load(); };
    controller = std::make_unique<Controller>(std::move(setup));
    Controller* c = controller.get();
    QObject::connect(c, &Controller::LogLines, [this](const QStringList& lines) {
      for (const QString& line : lines) log.push_back(line.toStdString());
    });
    QObject::connect(c, &Controller::StatusChanged, [this](const QString& text) { status = text.toStdString(); });
    QObject::connect(c, &Controller::Notice, [this](const QString&, const QString& text, NoticeKind kind) {
      notices.push_back({text.toStdString(), kind});
    });
    QObject::connect(c, &Controller::CloneRunStarted, [this] { ++runsStarted; });
    QObject::connect(c, &Controller::CloneRunEnded, [this](CloneStep how) { runEnds.push_back(how); });
    QObject::connect(c, &Controller::ScanEnded, [this](bool completed) { scanEnds.push_back(completed); });
    QObject::connect(c, &Controller::StorageFolderMissing,
                     [this](const QString& missing) { missingSignals.push_back(missing.toStdString()); });
    QObject::connect(c, &Controller::StorageFolderBack, [this] { ++backSignals; });
    QObject::connect(c, &Controller::MonitorChanged, [this](bool active) { monitorStates.push_back(active); });
    controller->Start();
    // The data files load on a thread of their own; a test that holds the load waits itself.
    if (!holdLoad) {
      ASSERT_TRUE(PumpUntil([&] { return !controller->Loading(); }));
    }
  }

  EngineOptions Options(std::string storageFolder) const {
    EngineOptions options;
    options.storageFolder = std::move(storageFolder);
    return options;
  }
  // Real files in the source folder, queued as a change would queue them.
  std::vector<std::string> QueueFiles(int count, const std::string& prefix = "file") {
    std::vector<std::string> paths;
    testing::RecordingSink sink;
    for (int i = 0; i < count; ++i) {
      const std::string path = source + "/" + prefix + std::to_string(i) + ".txt";
      WriteFile(path, path);
      controller->State().Enqueue(path, static_cast<std::int64_t>(path.size()), sink);
      paths.push_back(path);
    }
    return paths;
  }
  std::size_t Queued() const { return controller->State().QueueCount(); }
  // A live run starts once its wait is over, and not a millisecond sooner.
  ::testing::AssertionResult LiveRunStartsAfter(milliseconds wait) {
    clock.Step(wait - milliseconds(1));
    controller->LiveCloneTick();
    if (controller->Cloning()) return ::testing::AssertionFailure() << "the live run started before its wait was over";
    clock.Step(milliseconds(1));
    controller->LiveCloneTick();
    if (!controller->Cloning()) return ::testing::AssertionFailure() << "no live run started once its wait was over";
    return ::testing::AssertionSuccess();
  }
  bool RunEndedAs(std::size_t runs, CloneStep how) {
    return PumpUntil([&] { return runEnds.size() >= runs && !controller->Cloning(); }) && runEnds.size() == runs &&
           runEnds.back() == how;
  }
  // Starts watching the source folder with the options and waits for the watcher to be set up.
  void Watch(const EngineOptions& options) {
    controller->Settings().SetOptions(options);
    controller->Do(commands::SetFolders{{source}});
    controller->Do(commands::SetUpMonitor{});
    ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
  }
  std::size_t LogCount(const std::string& text) {
    controller->PublishTick();
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }
  std::vector<std::string> Balloons() const {
    std::vector<std::string> texts;
    for (const NoticeSeen& notice : notices) texts.push_back(notice.text);
    return texts;
  }
  long LinesIn(const std::string& path) {
    const std::string text = ReadFile(path);
    return std::count(text.begin(), text.end(), '\n');
  }

  TempFolder folder;
  std::string data = folder / "data";
  std::string storage = folder / "storage";
  std::string source = folder / "source";
  ProgramSettings settings;
  ScriptedWatcher watcher;
  SteppedClock clock;
  // The time of day the safety line goes by, in seconds since 1970; read by the runs too.
  std::atomic<std::int64_t> wallSeconds{1777903320};
  std::unique_ptr<Controller> controller;
  // Runs on the loading thread before the queue file is read.
  std::function<void()> holdLoad;
  // The platform's own watcher instead of the scripted one, for Make.
  bool realWatcher = false;
  // How often Make's controller looks for a missing storage folder; its own interval when empty.
  std::optional<milliseconds> storageLookInterval;

  std::vector<std::string> log;
  std::string status;
  std::vector<NoticeSeen> notices;
  int runsStarted = 0;
  std::vector<CloneStep> runEnds;
  std::vector<bool> scanEnds;
  std::vector<std::string> missingSignals;
  int backSignals = 0;
  std::vector<bool> monitorStates;
};

const std::string kComplete = "Queue processing complete";

// ---- The storage folder ----

// Nothing is copied to a place the user did not choose, nor over its own source: the run
// does not start, the entries stay, and the warning says why.
TEST_F(ControllerTest, AUserRunWithoutAUsableStorageFolderOnlyWarns) {
  struct Case {
    std::string name;
    std::string storageFolder;
    std::string warning;
    bool namedAsMissing;  // the window and the tray name a chosen folder as missing
  };
  const std::vector<Case> cases = {
      {"never chosen", "", "Please select a storage directory!", false},
      {"a text that is no full path", "Select storage directory...", "Please select a storage directory!", false},
      {"chosen and gone", folder / "gone", "Storage folder not found: " + folder / "gone", true},
      {"the root folder, where each copy would be its own source", "/",
       "Storage folder not usable, each copy would replace the file it copies: /", false},
  };
  QueueFiles(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    missingSignals.clear();
    controller->Settings().SetOptions(Options(c.storageFolder));
    controller->Do(commands::SetFolders{{source}});
    controller->Do(commands::StartCloneRun{RunOrigin::User});
    EXPECT_FALSE(controller->Cloning());
    EXPECT_EQ(status, c.warning);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, c.warning);
    EXPECT_EQ(notices[0].kind, NoticeKind::Warning);
    EXPECT_EQ(missingSignals, c.namedAsMissing ? std::vector<std::string>{c.storageFolder} : std::vector<std::string>{});
    EXPECT_EQ(Queued(), 2u);
  }
  EXPECT_EQ(runsStarted, 0);
  EXPECT_FALSE(Exists("Select storage directory..."));
  EXPECT_FALSE(Exists(folder / "gone"));
  EXPECT_EQ(testing::NamesIn(source), (std::vector<std::string>{"file0.txt", "file1.txt"}));

  // The same queue with a folder that is there.
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  EXPECT_TRUE(controller->Cloning());
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  EXPECT_EQ(Queued(), 0u);
  EXPECT_TRUE(Exists(storage + source + "/file0.txt"));
}

// The data folder's files name the user's private paths: the folder made for them is the
// user's alone.
TEST_F(ControllerTest, TheDataFolderIsMadeForTheUserAlone) {
  struct stat info {};
  ASSERT_EQ(stat(data.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// Others who can write the storage folder could plant files there or replace the copies;
// others who can write the data folder could replace its lists. Each is said once, in the
// log and on the status line, at the window's show or when a run first copies into it.
TEST_F(ControllerTest, AFolderOthersCanWriteIsWarnedOfOnce) {
  const std::string shared = folder / "shared";
  std::filesystem::create_directories(shared);
  for (const std::string& writable : {data, shared}) ASSERT_EQ(chmod(writable.c_str(), 01777), 0);
  const std::string dataWarning = "Data folder can be written by other users: " + data;
  const std::string storageWarning = "Storage folder can be written by other users: " + shared;
  controller->Do(commands::SetFolders{{source}});
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::CheckReadiness{});
  EXPECT_EQ(status, dataWarning);
  controller->Settings().SetOptions(Options(shared));
  QueueFiles(1);
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  EXPECT_EQ(status, storageWarning);
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  controller->Do(commands::CheckReadiness{});
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  EXPECT_EQ(LogCount(dataWarning), 1u);
  EXPECT_EQ(LogCount(storageWarning), 1u);
  EXPECT_EQ(LogCount("Storage folder can be written by other users: " + storage), 0u);
  EXPECT_THAT(Balloons(), ::testing::Each(kComplete));
}

// A run that found its storage folder missing waits for it; the folder is looked for
// until it is back, then the warning goes and the run starts, as the one it was.
TEST_F(ControllerTest, ARunWaitsForAMissingStorageFolderAndStartsWhenItIsBack) {
  struct Case {
    RunOrigin origin;
    std::vector<std::string> balloons;  // the missing folder's warning, then the run's end
  };
  const std::vector<Case> cases = {
      {RunOrigin::User, {"Storage folder not found: ", kComplete}},
      {RunOrigin::LiveCloning, {"Storage folder not found: "}},
      {RunOrigin::ScanEnd, {"Storage folder not found: ", kComplete}},
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string later = folder / ("later" + std::to_string(++number));
    SCOPED_TRACE(later);
    notices.clear();
    missingSignals.clear();
    backSignals = 0;
    const std::size_t runsBefore = runEnds.size();
    controller->Settings().SetOptions(Options(later));
    controller->Do(commands::SetFolders{{source}});
    const std::vector<std::string> files = QueueFiles(2, "case" + std::to_string(number) + "-");

    controller->Do(commands::StartCloneRun{c.origin});
    EXPECT_FALSE(controller->Cloning());
    EXPECT_EQ(status, "Storage folder not found: " + later);
    EXPECT_EQ(missingSignals, std::vector<std::string>{later});
    controller->StorageLookTick();  // still gone
    EXPECT_FALSE(controller->Cloning());
    EXPECT_EQ(backSignals, 0);

    std::filesystem::create_directories(later);
    controller->StorageLookTick();
    EXPECT_EQ(backSignals, 1);
    EXPECT_EQ(LogCount("Storage folder available again: " + later), 1u);
    ASSERT_TRUE(controller->Cloning());
    ASSERT_TRUE(RunEndedAs(runsBefore + 1, CloneStep::Finished));
    for (const std::string& file : files) EXPECT_EQ(ReadFile(later + file), file);
    std::vector<std::string> expected = c.balloons;
    expected[0] += later;
    EXPECT_EQ(Balloons(), expected);
  }
}

// A storage folder chosen while a run goes takes the copies that follow; the run itself
// takes each option anew for every file (see the clone run's tests). Chosen before the
// first copy, which starts once the queue file is written, it takes them all.
TEST_F(ControllerTest, AStorageFolderChosenDuringARunTakesTheRemainingCopies) {
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source}});
  const std::vector<std::string> files = QueueFiles(20);
  const std::string second = folder / "second storage";
  std::filesystem::create_directories(second);
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  ASSERT_TRUE(controller->Cloning());
  controller->Settings().SetStorageFolder(second);
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  EXPECT_EQ(Queued(), 0u);
  for (const std::string& file : files) {
    EXPECT_EQ(ReadFile(second + file), file);
    EXPECT_FALSE(Exists(storage + file)) << file;
  }
}

// The folder goes away as the run starts (a drive unplugged): the run stops as paused
// with every entry kept, and goes on by itself once the folder is back.
TEST_F(ControllerTest, AStorageFolderThatGoesAwayStopsTheRunKeepingTheEntries) {
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source}});
  const std::vector<std::string> files = QueueFiles(3);
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  ASSERT_TRUE(controller->Cloning());
  // The copying starts once the queue file is written, on the next turns of the event loop.
  std::filesystem::rename(storage, folder / "moved away");
  ASSERT_TRUE(RunEndedAs(1, CloneStep::StorageMissing));
  EXPECT_EQ(Queued(), 3u);
  EXPECT_EQ(status, "Storage folder not found: " + storage);
  EXPECT_EQ(missingSignals, std::vector<std::string>{storage});
  EXPECT_FALSE(Exists(storage));

  std::filesystem::rename(folder / "moved away", storage);
  controller->StorageLookTick();
  EXPECT_EQ(backSignals, 1);
  ASSERT_TRUE(controller->Cloning());
  ASSERT_TRUE(RunEndedAs(2, CloneStep::Finished));
  EXPECT_EQ(Queued(), 0u);
  for (const std::string& file : files) EXPECT_EQ(ReadFile(storage + file), file);
}

// Another drive mounted where the storage drive was is a storage folder of its own: the
// run goes on into it, and the next scan copies everything there, also what the first
// drive holds. While only the empty mount point is left, the folder counts as missing.
TEST_F(ControllerTest, AnotherDriveMountedWhereTheStorageDriveWasGetsEveryFile) {
  testing::ScopedMount first;
  if (!first.Mount("tmpfs", storage, "tmpfs", 0, "size=4m")) GTEST_SKIP() << "cannot mount a tmpfs: " << first.Error();
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source}});
  const std::string early = QueueFiles(1, "early")[0];
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  ASSERT_TRUE(Exists(storage + early));

  first.Detach();  // unplugged: the mount point stays, empty
  EXPECT_FALSE(controller->StorageFolderUsable());
  const std::string late = QueueFiles(1, "late")[0];
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  EXPECT_FALSE(controller->Cloning());
  EXPECT_EQ(missingSignals, std::vector<std::string>{storage});
  controller->StorageLookTick();
  EXPECT_FALSE(controller->Cloning());

  testing::ScopedMount second;
  ASSERT_TRUE(second.Mount("tmpfs", storage, "tmpfs", 0, "size=4m")) << second.Error();
  controller->StorageLookTick();
  EXPECT_EQ(backSignals, 1);
  ASSERT_TRUE(RunEndedAs(2, CloneStep::Finished));
  EXPECT_EQ(ReadFile(storage + late), late);
  EXPECT_FALSE(Exists(storage + early));

  controller->Do(commands::StartScan{false});
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1 && runEnds.size() == 3 && !controller->Cloning(); }));
  EXPECT_EQ(ReadFile(storage + early), early);
}

// Another folder put where the storage folder was (the old one renamed) is taken at once,
// as a new storage folder: the next scan copies every file into it.
TEST_F(ControllerTest, AFolderPutInPlaceOfTheStorageFolderGetsEveryFile) {
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source}});
  const std::string early = QueueFiles(1, "early")[0];
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));

  std::filesystem::rename(storage, folder / "old storage");
  std::filesystem::create_directories(storage);
  EXPECT_TRUE(controller->StorageFolderUsable());
  controller->Do(commands::StartScan{false});
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1 && runEnds.size() == 2 && !controller->Cloning(); }));
  EXPECT_EQ(ReadFile(storage + early), early);
  EXPECT_TRUE(missingSignals.empty());
}

// ---- Runs and pauses ----

// A run the user paused stays paused: live cloning, a scan's end and the storage folder
// coming back only queue; the user's own start takes it up again.
TEST_F(ControllerTest, ARunTheUserPausedIsTakenUpOnlyByTheUser) {
  Watch(Options(storage));
  QueueFiles(3);
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  controller->Do(commands::PauseCloneRun{});  // before the first copy
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Paused));
  EXPECT_TRUE(controller->PauseRequested());
  EXPECT_EQ(Queued(), 3u);

  const std::string changed = source + "/changed.txt";
  WriteFile(changed, "changed");
  watcher.Report(neUpdateItem, changed);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 4; }));
  clock.Step(std::chrono::seconds(3));
  controller->LiveCloneTick();
  EXPECT_FALSE(controller->Cloning()) << "live cloning";

  controller->Do(commands::StartScan{false});
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1; }));
  EXPECT_FALSE(controller->Cloning()) << "a scan's end";

  std::filesystem::rename(storage, folder / "away");
  controller->Do(commands::CheckReadiness{});  // as every show of the window does
  EXPECT_EQ(missingSignals, std::vector<std::string>{storage});
  std::filesystem::rename(folder / "away", storage);
  controller->StorageLookTick();
  EXPECT_EQ(backSignals, 1);
  EXPECT_FALSE(controller->Cloning()) << "the storage folder back";
  EXPECT_EQ(runsStarted, 1);
  EXPECT_EQ(Queued(), 4u);

  controller->Do(commands::StartCloneRun{RunOrigin::User});
  EXPECT_TRUE(controller->Cloning());
  EXPECT_FALSE(controller->PauseRequested());
  ASSERT_TRUE(RunEndedAs(2, CloneStep::Finished));
  EXPECT_EQ(Queued(), 0u);
  EXPECT_EQ(ReadFile(storage + changed), "changed");
  EXPECT_EQ(Balloons().back(), kComplete);
}

// The safety line follows the engine's record of the oldest waiting change and the
// controller's doings, warns past the limit, and logs each turn to another kind of line.
TEST_F(ControllerTest, TheSafetyLineTellsOfTheWaitItsLimitAndThePause) {
  Watch(Options(storage));
  QueueFiles(2);
  controller->PublishTick();
  SafetyReport safety = controller->CurrentState().safety;
  EXPECT_EQ(safety.kind, SafetyKind::Copying);
  EXPECT_THAT(safety.line, ::testing::StartsWith("2 changes wait since "));
  EXPECT_FALSE(safety.warning);
  EXPECT_EQ(LogCount("changes wait since"), 0u) << "the copying going on is not logged";

  wallSeconds += 15 * 60 + 1;
  controller->PublishTick();
  safety = controller->CurrentState().safety;
  EXPECT_EQ(safety.kind, SafetyKind::Overdue);
  EXPECT_TRUE(safety.warning);
  EXPECT_EQ(LogCount("2 changes wait since "), 1u);

  controller->Do(commands::StartCloneRun{RunOrigin::User});
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  controller->PublishTick();
  safety = controller->CurrentState().safety;
  EXPECT_EQ(safety.kind, SafetyKind::AllSafe);
  EXPECT_FALSE(safety.warning);
  EXPECT_EQ(controller->CurrentState().safetyFacts.allSafeAt, wallSeconds.load());
  EXPECT_EQ(LogCount("All changes backed up ("), 1u);

  QueueFiles(1, "paused");
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  controller->Do(commands::PauseCloneRun{});
  ASSERT_TRUE(RunEndedAs(2, CloneStep::Paused));
  controller->PublishTick();
  EXPECT_EQ(controller->CurrentState().safety.kind, SafetyKind::Paused);
  EXPECT_THAT(controller->CurrentState().safety.line, ::testing::StartsWith("Paused since "));
  EXPECT_EQ(controller->CurrentState().safetyFacts.pausedSince, wallSeconds.load());
  EXPECT_EQ(LogCount("Paused since "), 1u);
}

// The controller's state is one value, published with the figures before the signal of
// the event that changed it: a front end that binds to it needs to ask nothing back.
TEST_F(ControllerTest, ThePublishedStateFollowsTheRunThePauseAndTheStorageFolder) {
  using State = Activity;
  std::vector<std::pair<State, std::size_t>> published;  // each change, with the queue's length
  QObject::connect(controller.get(), &Controller::StateChanged, [&](const ControllerState& state) {
    if (published.empty() || published.back().first != state.activity)
      published.emplace_back(state.activity, state.figures.queueCount);
  });
  std::vector<State> atRunEnd;
  QObject::connect(controller.get(), &Controller::CloneRunEnded,
                   [&] { atRunEnd.push_back(controller->CurrentState().activity); });
  const std::string later = folder / "later";
  controller->Settings().SetOptions(Options(later));
  controller->Do(commands::SetFolders{{source}});
  QueueFiles(2);

  controller->Do(commands::StartCloneRun{RunOrigin::User});
  std::filesystem::create_directories(later);
  controller->StorageLookTick();
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));

  QueueFiles(3, "paused");
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  controller->Do(commands::PauseCloneRun{});
  ASSERT_TRUE(RunEndedAs(2, CloneStep::Paused));
  EXPECT_EQ(controller->CurrentState().activity, State::PausedByUser);
  controller->Close(true);

  const std::vector<std::pair<State, std::size_t>> expected = {
      {State::WaitingForStorage, 2}, {State::Copying, 2}, {State::Idle, 0},
      {State::Copying, 3},           {State::PausedByUser, 3}, {State::Closing, 3}};
  EXPECT_EQ(published, expected);
  EXPECT_EQ(atRunEnd, (std::vector<State>{State::Idle, State::PausedByUser}));
}

// Every run ends on the status line; only a run that live cloning alone started ends
// without a balloon. A start while a run goes joins it, and its end is told as the
// joining start's.
TEST_F(ControllerTest, TheEndOfARunIsToldAsItsStartAsks) {
  struct Case {
    std::string name;
    std::vector<RunOrigin> starts;
    bool balloon;
  };
  const std::vector<Case> cases = {
      {"the user", {RunOrigin::User}, true},
      {"a scan's end", {RunOrigin::ScanEnd}, true},
      {"live cloning", {RunOrigin::LiveCloning}, false},
      {"live cloning joined by the user", {RunOrigin::LiveCloning, RunOrigin::User}, true},
      {"the user joined by live cloning", {RunOrigin::User, RunOrigin::LiveCloning}, true},
  };
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source}});
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices.clear();
    status.clear();
    QueueFiles(2, "case" + std::to_string(++number) + "-");
    for (RunOrigin origin : c.starts) controller->Do(commands::StartCloneRun{origin});
    EXPECT_EQ(runsStarted, number);
    ASSERT_TRUE(RunEndedAs(static_cast<std::size_t>(number), CloneStep::Finished));
    EXPECT_EQ(status, "Cue processing complete.");
    EXPECT_EQ(Balloons(), c.balloon ? std::vector<std::string>{kComplete} : std::vector<std::string>{});
  }
}

// ---- Live cloning ----

// At every sensitivity, the listed folders are watched (not the storage or data folder),
// and a changed file is copied once the changes have settled, with no balloon. A changed
// folder is scanned at the folder levels only.
class LiveCloningTest : public ControllerTest, public ::testing::WithParamInterface<int> {};

TEST_P(LiveCloningTest, AChangedFileIsCopiedOnceTheChangesSettle) {
  const int level = GetParam();
  EngineOptions options = Options(storage);
  options.sensitivity = level;
  controller->Settings().SetOptions(options);
  controller->Do(commands::SetFolders{{source, folder / "not there"}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
  ASSERT_EQ(watcher.Starts().size(), 1u);
  const ScriptedWatcher::Start started = watcher.Starts().back();
  EXPECT_EQ(started.folders, std::vector<std::string>{source});
  EXPECT_THAT(started.skipped, ::testing::UnorderedElementsAre(data, storage));
  EXPECT_EQ(LogCount("Directory not found: " + folder / "not there"), 1u);

  const std::string file = source + "/report.txt";
  WriteFile(file, "draft");
  watcher.Report(neUpdateItem, file);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 1; }));
  ASSERT_TRUE(LiveRunStartsAfter(milliseconds(300)));
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  EXPECT_EQ(ReadFile(storage + file), "draft");
  EXPECT_TRUE(notices.empty());

  const std::string created = source + "/new";
  WriteFile(created + "/inside.txt", "inside");
  watcher.Report(neMkDir, created);
  ASSERT_TRUE(PumpUntil([&] { return LogCount("neMkDir => " + created) == 1; }));
  if (level >= ChangeRouter::kFirstLevelThatScansFolders) {
    ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1 && !controller->Cloning() && Queued() == 0; }));
    EXPECT_EQ(ReadFile(storage + created + "/inside.txt"), "inside");
  } else {
    EXPECT_FALSE(controller->Scanning());
    EXPECT_EQ(Queued(), 0u);
    clock.Step(std::chrono::seconds(3));
    controller->LiveCloneTick();
    EXPECT_FALSE(controller->Cloning());
    EXPECT_TRUE(scanEnds.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Sensitivities, LiveCloningTest, ::testing::Values(0, 1, 2, 3, 4));

// The storage folder may lie inside a watched folder: its copies are not watched, and
// what a watch would report of them is neither queued nor scanned, nor does a scan of
// every file walk into it; so a copy never leads to another.
TEST_F(ControllerTest, AStorageFolderInsideAWatchedFolderCausesNoLoop) {
  const std::string inside = source + "/backup";
  std::filesystem::create_directories(inside);
  EngineOptions options = Options(inside);
  options.sensitivity = 3;  // changed folders are scanned too
  Watch(options);
  EXPECT_THAT(watcher.Starts().back().skipped, ::testing::Contains(inside));
  const std::string file = source + "/a.txt";
  WriteFile(file, "a");
  watcher.Report(neUpdateItem, file);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 1; }));
  ASSERT_TRUE(LiveRunStartsAfter(milliseconds(300)));
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  const std::string copy = inside + file;
  ASSERT_EQ(ReadFile(copy), "a");

  // The copy's own changes, as a watch that did not leave the folder out would report
  // them; then a change of the source, which is taken in after them.
  watcher.Report(neUpdateDir, inside);
  watcher.Report(neMkDir, inside + source);
  watcher.Report(neCreate, copy);
  watcher.Report(neUpdateItem, copy);
  const std::string later = source + "/b.txt";
  WriteFile(later, "b");
  watcher.Report(neUpdateItem, later);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 1; }));
  EXPECT_EQ(controller->QueuedPaths(), std::vector<std::string>{later});
  EXPECT_FALSE(controller->Scanning());
  EXPECT_TRUE(scanEnds.empty());
  EXPECT_EQ(LogCount(" => " + inside), 0u);

  options.changedOnly = false;
  controller->Settings().SetOptions(options);
  controller->Do(commands::StartScan{true});
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1 && !controller->Cloning() && Queued() == 0; }));
  EXPECT_EQ(ReadFile(inside + later), "b");
  EXPECT_FALSE(Exists(inside + inside));
}

// Changes that keep coming hold the copies back at most two seconds after the first.
TEST_F(ControllerTest, AStreamOfChangesIsCopiedAtTheLatestTwoSecondsAfterTheFirst) {
  Watch(Options(storage));
  for (int change = 0; change <= 8; ++change) {
    SCOPED_TRACE(change);
    const std::string file = source + "/stream" + std::to_string(change) + ".txt";
    WriteFile(file, "x");
    watcher.Report(neUpdateItem, file);
    ASSERT_TRUE(PumpUntil([&] { return Queued() == static_cast<std::size_t>(change + 1); }));
    controller->LiveCloneTick();
    if (change < 8) {
      EXPECT_FALSE(controller->Cloning());
      clock.Step(milliseconds(250));
    }
  }
  EXPECT_TRUE(controller->Cloning());
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  EXPECT_EQ(Queued(), 0u);
}

// A recording or a download, written for a while with its writes reported as they come:
// no run starts while they keep coming, and it is copied once, whole, when its writer
// closes it, or (where no close is told) once it has been quiet for the settle time.
TEST_F(ControllerTest, AFileStillBeingWrittenIsCopiedOnceWhenItIsDone) {
  Watch(Options(storage));
  std::size_t runs = 0;
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed at the end" : "quiet at the end");
    const std::string file = source + (closed ? "/recording.bin" : "/download.bin");
    std::string contents;
    for (std::size_t second = 1; second <= 5; ++second) {
      contents += std::string(100, static_cast<char>('a' + second));
      WriteFile(file, contents);
      watcher.ReportStillOpen(file);
      ASSERT_TRUE(PumpUntil([&] { return LogCount("neUpdateItem => " + file) == second; }));
      for (int half = 0; half < 2; ++half) {
        clock.Step(milliseconds(500));
        controller->LiveCloneTick();
        EXPECT_FALSE(controller->Cloning()) << "second " << second;
      }
    }
    EXPECT_EQ(runsStarted, static_cast<int>(runs));
    if (closed) {
      watcher.Report(neUpdateItem, file);
      ASSERT_TRUE(PumpUntil([&] { return LogCount("neUpdateItem => " + file) == 6; }));
      ASSERT_TRUE(LiveRunStartsAfter(milliseconds(300)));
    } else {
      // The last write came a second ago.
      ASSERT_TRUE(LiveRunStartsAfter(std::chrono::duration_cast<milliseconds>(SettleTimes::kSettleTime) - milliseconds(1000)));
    }
    ASSERT_TRUE(RunEndedAs(++runs, CloneStep::Finished));
    EXPECT_EQ(ReadFile(storage + file), contents);
    EXPECT_EQ(Queued(), 0u);
  }
  EXPECT_EQ(LogCount("File changed while it was copied"), 0u);
}

// What a scan finds is copied while the scan goes on, but not a file still being written:
// a run started for it would only end, and again at every tick.
TEST_F(ControllerTest, CopyingDuringAScanWaitsForAFileStillBeingWritten) {
  Watch(Options(storage));
  const std::string file = source + "/recording.bin";
  WriteFile(file, "growing");
  watcher.ReportStillOpen(file);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 1; }));
  controller->Do(commands::StartScan{false});
  // The scan's end reaches this thread only through the event loop: it is going on.
  ASSERT_TRUE(controller->Scanning());
  controller->PublishTick();
  EXPECT_FALSE(controller->Cloning());
  const std::vector<std::string> found = QueueFiles(1);
  controller->PublishTick();
  EXPECT_TRUE(controller->Cloning());
  ASSERT_TRUE(PumpUntil([&] { return !controller->Scanning() && !controller->Cloning() && Queued() == 1; }));
  EXPECT_EQ(ReadFile(storage + found[0]), found[0]);
  EXPECT_FALSE(Exists(storage + file));
}

// Files queued while a run was ending, too late for it to take them, are copied by the
// next live run without waiting for another change.
TEST_F(ControllerTest, FilesQueuedAsARunEndsAreCopiedByTheNextLiveRun) {
  Watch(Options(storage));
  QueueFiles(1);
  const std::string late = source + "/late.txt";
  WriteFile(late, "late");
  // Told of the end before it looks at the queue again, as a change reported just then.
  QObject::connect(controller.get(), &Controller::CloneRunEnded, controller.get(), [&] {
    if (runEnds.size() != 1) return;
    testing::RecordingSink sink;
    controller->State().Enqueue(late, 4, sink);
  });
  controller->Do(commands::StartCloneRun{RunOrigin::LiveCloning});
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  ASSERT_EQ(Queued(), 1u);
  ASSERT_TRUE(LiveRunStartsAfter(milliseconds(300)));
  ASSERT_TRUE(RunEndedAs(2, CloneStep::Finished));
  EXPECT_EQ(ReadFile(storage + late), "late");
}

// With real-time cloning off, a watcher the user resumed still queues, and the copies
// wait for the user.
TEST_F(ControllerTest, WithRealTimeCloningOffChangesOnlyQueue) {
  EngineOptions options = Options(storage);
  options.realTime = false;
  controller->Settings().SetOptions(options);
  controller->Do(commands::SetFolders{{source}});
  controller->Do(commands::SetUpMonitor{});
  EXPECT_FALSE(controller->MonitorActive());
  EXPECT_FALSE(controller->MonitorActivating());
  controller->Do(commands::ResumeMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
  const std::string file = source + "/a.txt";
  WriteFile(file, "a");
  watcher.Report(neUpdateItem, file);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 1; }));
  clock.Step(std::chrono::seconds(10));
  controller->LiveCloneTick();
  EXPECT_FALSE(controller->Cloning());
  EXPECT_EQ(runsStarted, 0);
}

// A storage folder that is missing is said once, not at every change that live cloning
// would copy; a start by the user says it again.
TEST_F(ControllerTest, AMissingStorageFolderIsReportedOnceNotAfterEveryChange) {
  const std::string missing = folder / "missing";
  controller->Settings().SetOptions(Options(missing));
  controller->Do(commands::SetFolders{{source}});
  controller->Do(commands::CheckReadiness{});
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
  for (int change = 0; change < 3; ++change) {
    const std::string file = source + "/file" + std::to_string(change) + ".txt";
    WriteFile(file, "x");
    watcher.Report(neUpdateItem, file);
    ASSERT_TRUE(PumpUntil([&] { return Queued() == static_cast<std::size_t>(change + 1); }));
    clock.Step(std::chrono::seconds(3));
    controller->LiveCloneTick();
    EXPECT_FALSE(controller->Cloning());
  }
  EXPECT_EQ(LogCount("Storage folder not found: " + missing), 1u);
  EXPECT_EQ(missingSignals.size(), 1u);
  EXPECT_EQ(Queued(), 3u);

  controller->Do(commands::StartCloneRun{RunOrigin::User});
  EXPECT_EQ(LogCount("Storage folder not found: " + missing), 2u);
  EXPECT_FALSE(controller->Cloning());
}

// Lost changes: every watched folder is scanned, and what it finds copied.
TEST_F(ControllerTest, AnOverflowScansTheWatchedFolders) {
  Watch(Options(storage));
  const std::string unreported = source + "/unreported.txt";
  WriteFile(unreported, "u");
  watcher.Overflow();
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1 && !controller->Cloning() && Queued() == 0; }));
  EXPECT_EQ(LogCount("Too many changes at once: scanning the watched folders."), 1u);
  EXPECT_EQ(ReadFile(storage + unreported), "u");
}

// What changed on a listed folder's drive while it was away, or what another drive
// plugged in there holds, was never reported: once the watch has the folder back, it is
// scanned, and only it, since the other folders lost nothing.
TEST_F(ControllerTest, AListedFolderBackWithItsDriveIsScannedAlone) {
  const std::string other = folder / "other";
  std::filesystem::create_directories(other);
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source, other}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
  const std::vector<std::string> onTheDrive = {source + "/one.txt", source + "/two.txt", source + "/deep/three.txt"};
  for (const std::string& file : onTheDrive) WriteFile(file, file);
  const std::string elsewhere = other + "/unreported.txt";
  WriteFile(elsewhere, "e");

  watcher.Gone(source);
  ASSERT_TRUE(PumpUntil([&] { return LogCount("Watched folder is gone: " + source) == 1; }));
  EXPECT_TRUE(scanEnds.empty());
  watcher.Back(source);
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1 && !controller->Cloning() && Queued() == 0; }));
  EXPECT_EQ(LogCount("Watched folder is back: " + source), 1u);
  for (const std::string& file : onTheDrive) EXPECT_EQ(ReadFile(storage + file), file);
  EXPECT_FALSE(Exists(storage + elsewhere));
}

// The same with the system's own watcher and real drives, as users met the fault: a listed
// drive unplugged and another plugged in at its place, and nothing written there copied.
TEST_F(ControllerTest, FilesWrittenToAListedDrivePluggedInAgainAreQueued) {
  realWatcher = true;
  Make();
  testing::ScopedMount first;
  if (!first.Mount("tmpfs", source, "tmpfs", 0, "size=4m")) GTEST_SKIP() << "cannot mount a tmpfs: " << first.Error();
  Watch(Options(storage));

  first.Detach();
  ASSERT_TRUE(PumpUntil([&] { return LogCount("Watched folder is gone: " + source) == 1; }));
  testing::ScopedMount second;
  ASSERT_TRUE(second.Mount("tmpfs", source, "tmpfs", 0, "size=4m")) << second.Error();
  const std::vector<std::string> files = {source + "/one.txt", source + "/two.txt", source + "/three.txt"};
  for (const std::string& file : files) WriteFile(file, file);
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<std::string> queued = controller->QueuedPaths();
    return std::all_of(files.begin(), files.end(), [&](const std::string& file) {
      return std::find(queued.begin(), queued.end(), file) != queued.end() || Exists(storage + file);
    });
  })) << ::testing::PrintToString(controller->QueuedPaths());
  EXPECT_EQ(LogCount("Watched folder is back: " + source), 1u);
}

TEST_F(ControllerTest, AWatcherThatCannotStartIsLoggedAndLeavesTheMonitorOff) {
  const std::string why = "Cannot watch \"" + source + "\". No space left on device";
  watcher.FailStarts(why);
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return LogCount(why) == 1; }));
  EXPECT_FALSE(controller->MonitorActive());
  EXPECT_FALSE(controller->MonitorActivating());
  ASSERT_FALSE(monitorStates.empty());
  EXPECT_FALSE(monitorStates.back());
}

// Each show of the window sets up the monitor. A set-up that would start the very watch
// that runs keeps it: a new one would miss what changes until it is in place, and watch a
// large tree all over again. Anything that makes it another watch starts a new one, and so
// does a watch that lost a listed folder.
// The watch leaves out what the user excluded: the folders of the list, not the rest.
TEST_F(ControllerTest, TheWatchLeavesOutTheExcludedFolders) {
  controller->Settings().SetExclusionLines({"node_modules/", "*.part"});
  Watch(Options(storage));
  const ScriptedWatcher::Start started = watcher.Starts().back();
  ASSERT_TRUE(started.excluded);
  EXPECT_TRUE(started.excluded(source + "/app/node_modules"));
  EXPECT_FALSE(started.excluded(source + "/app/src"));
  EXPECT_FALSE(started.excluded(folder / "elsewhere/node_modules"));  // below no listed folder

  controller->Settings().SetExclusionLines({});
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
  EXPECT_FALSE(watcher.Starts().back().excluded);  // nothing to leave out
}

TEST_F(ControllerTest, ASetUpKeepsTheRunningWatchUnlessItWouldStartAnotherOne) {
  const std::string other = folder / "other";
  std::filesystem::create_directories(other);
  struct Case {
    std::string name;
    std::function<void()> meanwhile;
    bool renewed;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [] {}, false},
      {"a warning about a folder below a listed one",
       [this] { watcher.Warning("Cannot watch folder \"" + source + "/locked\". Permission denied"); }, false},
      {"another folder listed",
       [this, other] {
         controller->Do(commands::SetFolders{{source, other}});
       },
       true},
      {"another sensitivity",
       [this] {
         EngineOptions options = controller->Settings().Options();
         options.sensitivity = 3;
         controller->Settings().SetOptions(options);
       },
       true},
      {"another storage folder, skipped by the watch",
       [this, other] { controller->Settings().SetOptions(Options(other + "/storage")); }, true},
      {"another list of exclusions",
       [this] {
         // The watch is started anew at once: the change below is reported to the new one.
         controller->Settings().SetExclusionLines({"node_modules/"});
         EXPECT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
       },
       true},
      {"the listed folder reported gone", [this] { watcher.Report(neRmDir, source); }, true},
      {"the listed folder reported unwatched",
       [this] { watcher.Warning("Stopped watching \"" + source + "\". The network name is gone."); }, true},
      {"the listed folder made again, with nothing reported",
       [this] {
         std::filesystem::rename(source, source + "-before");
         std::filesystem::create_directories(source);
       },
       true},
      // The passes try it again: a new watch would meet the same refusal.
      {"the listed folder left unwatched, and named in a warning",
       [this] {
         watcher.LeaveUnwatched({{source, platform::UnwatchedReason::Permission}});
         watcher.Warning("Cannot watch folder \"" + source + "\". Permission denied");
         watcher.UnwatchedChanged();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watcher.LeaveUnwatched({});
    std::filesystem::remove_all(source + "-before");
    Make();
    Watch(Options(storage));
    const std::size_t startsBefore = watcher.Starts().size();
    c.meanwhile();
    // A change reported after those above: once it is queued, they have been seen.
    const std::string file = source + "/seen.txt";
    WriteFile(file, "x");
    watcher.Report(neUpdateItem, file);
    ASSERT_TRUE(PumpUntil([&] { return Queued() == 1; }));

    controller->Do(commands::SetUpMonitor{});
    ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
    EXPECT_EQ(watcher.Starts().size() - startsBefore, c.renewed ? 1u : 0u);
    EXPECT_EQ(status, "Folder monitor watches " + std::to_string(controller->Settings().Folders().size()) + " directories.");
    // Whichever it is, the watch that runs reports.
    const std::string later = source + "/later.txt";
    WriteFile(later, "y");
    watcher.Report(neUpdateItem, later);
    EXPECT_TRUE(PumpUntil([&] { return Queued() == 2; }));
  }
}

// A change reported just before the window's show, not yet taken in, is not lost with it.
TEST_F(ControllerTest, AChangeReportedAsTheWindowShowsIsQueued) {
  Watch(Options(storage));
  const std::string file = source + "/in-between.txt";
  WriteFile(file, "x");
  watcher.Report(neUpdateItem, file);
  controller->Do(commands::CheckReadiness{});
  EXPECT_TRUE(PumpUntil([&] { return Queued() == 1; }));
  EXPECT_EQ(watcher.Starts().size(), 1u);
}

// The same with the system's own watcher, three folders deep in a tree that was there
// before the watch: what changes while the window shows is reported, as is what changes
// after.
TEST_F(ControllerTest, AChangeMadeWhileTheWindowShowsIsReportedByTheSystemsWatcher) {
  realWatcher = true;
  Make();
  const std::string deep = source + "/one/two/three";
  std::filesystem::create_directories(deep);
  Watch(Options(storage));
  const std::vector<std::string> files = {deep + "/during-the-show.txt", deep + "/after-the-show.txt"};
  WriteFile(files[0], "x");
  controller->Do(commands::CheckReadiness{});
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
  WriteFile(files[1], "y");
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<std::string> queued = controller->QueuedPaths();
    return std::all_of(files.begin(), files.end(), [&](const std::string& file) {
      return std::find(queued.begin(), queued.end(), file) != queued.end() || Exists(storage + file);
    });
  })) << ::testing::PrintToString(controller->QueuedPaths());
}

// ---- Deletions ----

// Whatever the level asks for, what is deleted, moved away or renamed is watched too: the
// storage folder's history records it as it happens.
TEST_F(ControllerTest, EveryLevelWatchesDeletionsBesidesItsOwnKinds) {
  const std::uint32_t levelSets[] = {270340, 270342, 340484, 340486, 70148};
  const std::uint32_t deletions = TShellNotifyEvents{neDelete, neRmDir, neRenameFolder}.Mask();
  for (int level = 0; level < 5; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    EngineOptions options = Options(storage);
    options.sensitivity = level;
    Watch(options);
    const std::uint32_t watched = watcher.Starts().back().events.Mask();
    EXPECT_EQ(watched, levelSets[level] | deletions);
  }
}

// A deletion the watch reports is recorded in the history of its folder in the storage
// folder, at the moment it was reported, and queues nothing; a path the storage folder
// holds nothing of is no part of its history.
TEST_F(ControllerTest, AReportedDeletionIsRecordedInTheStorageFolderAndNotQueued) {
  WriteFile(storage + source + "/gone.txt", "its copy");
  WriteFile(storage + source + "/gone folder/inside.txt", "its copy");
  Watch(Options(storage));
  const std::int64_t before = platform::HistoryNowNs();
  watcher.Report(neDelete, source + "/gone.txt");
  watcher.Report(neRmDir, source + "/gone folder");
  watcher.Report(neDelete, source + "/never copied.txt");
  const std::string record = storage + "/.replivo-versions" + source + "/.replivo-history";
  ASSERT_TRUE(PumpUntil([&] { return Exists(record) && platform::ParseHistory(ReadFile(record)).size() == 2; }));
  const std::int64_t after = platform::HistoryNowNs();
  const std::vector<platform::HistoryEntry> lines = platform::ParseHistory(ReadFile(record));
  EXPECT_EQ(lines[0].name, "gone.txt");
  EXPECT_EQ(lines[1].name, "gone folder");
  for (const platform::HistoryEntry& line : lines) {
    EXPECT_EQ(line.event, platform::HistoryEvent::Deleted);
    EXPECT_GE(line.atNs, before);
    EXPECT_LE(line.atNs, after);
  }
  EXPECT_EQ(Queued(), 0u);
  EXPECT_EQ(LogCount("neDelete => " + source + "/gone.txt"), 1u);
  EXPECT_EQ(LogCount("File not found"), 0u);
}

// What changed while the program was not running is found by a scan that starts once
// the watches are in place, so that no change falls between the two.
TEST_F(ControllerTest, TheCatchUpScanStartsOnceTheWatcherIsReady) {
  const std::string whileAway = source + "/while-away.txt";
  WriteFile(whileAway, "new");
  watcher.HoldStarts();
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(controller->MonitorActivating());
  controller->Do(commands::StartCatchUpScan{});
  EXPECT_FALSE(controller->Scanning());
  EXPECT_EQ(LogCount("Starting folder scan..."), 0u);

  watcher.LetStartsGo();
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
  EXPECT_TRUE(controller->Scanning() || !scanEnds.empty());
  EXPECT_EQ(LogCount("Starting folder scan..."), 1u);
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1 && !controller->Cloning() && Queued() == 0; }));
  EXPECT_EQ(ReadFile(storage + whileAway), "new");
}

// With no watcher to be had, every listed folder is left unwatched: the user is told, and
// each pass tries to start the watch again and scans the folders, until a start succeeds.
TEST_F(ControllerTest, WithoutAWatcherTheListedFoldersAreScannedByThePassesUntilOneStarts) {
  const std::string why = "Cannot start watching folders: the limit fs.inotify.max_user_instances (128) is reached.";
  watcher.FailStarts(why, true);
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return controller->CurrentState().unwatched.count == 1; }));
  EXPECT_FALSE(controller->MonitorActive());
  EXPECT_TRUE(controller->CurrentState().unwatched.limit);
  EXPECT_EQ(LogCount(why), 1u);
  EXPECT_EQ(LogCount("1 folder not watched (inotify limit): scanned every 5 minutes"), 1u);

  const std::string unreported = source + "/unreported.txt";
  WriteFile(unreported, "u");
  clock.Step(std::chrono::minutes(5) - milliseconds(1));
  controller->UnwatchedScanTick();
  EXPECT_FALSE(controller->MonitorActivating());
  EXPECT_TRUE(scanEnds.empty());
  // The start is tried again, fails again, and the folder is scanned.
  clock.Step(milliseconds(1));
  controller->UnwatchedScanTick();
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1 && !controller->Cloning() && Queued() == 0; }));
  EXPECT_EQ(ReadFile(storage + unreported), "u");
  EXPECT_EQ(LogCount(why), 2u);
  EXPECT_EQ(controller->CurrentState().unwatched.count, 1u);

  // Once a start succeeds, every folder is watched, and the passes end.
  watcher.FailStarts("");
  clock.Step(std::chrono::minutes(5));
  controller->UnwatchedScanTick();
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));
  EXPECT_EQ(controller->CurrentState().unwatched, UnwatchedSummary{});
  EXPECT_EQ(LogCount("Every folder is watched again."), 1u);
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 2 && !controller->Scanning(); }));
  const std::size_t starts = watcher.Starts().size();
  clock.Step(std::chrono::minutes(5));
  controller->UnwatchedScanTick();
  EXPECT_EQ(watcher.Starts().size(), starts);
  EXPECT_FALSE(controller->Scanning());
}

// A watch started anew (another folder list, say) that takes up folders the one before
// left unwatched scans them at once: what changed in them went unseen until now.
TEST_F(ControllerTest, AWatchStartedAnewScansAtOnceTheFoldersItTookUp) {
  const std::string other = folder / "other";
  std::filesystem::create_directories(other);
  const std::string takenUp = source + "/a/file.txt";
  const std::string stillOut = source + "/b/file.txt";
  WriteFile(takenUp, "a");
  WriteFile(stillOut, "b");
  using platform::UnwatchedReason;
  watcher.LeaveUnwatched({{source + "/a", UnwatchedReason::WatchLimit}, {source + "/b", UnwatchedReason::WatchLimit}});
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source, other}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return controller->CurrentState().unwatched.count == 2; }));
  EXPECT_TRUE(scanEnds.empty());

  watcher.LeaveUnwatched({{source + "/b", UnwatchedReason::WatchLimit}});
  controller->Do(commands::SetFolders{{source}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1 && !controller->Cloning() && Queued() == 0; }));
  EXPECT_EQ(ReadFile(storage + takenUp), "a");
  EXPECT_FALSE(Exists(storage + stillOut));
  EXPECT_EQ(controller->CurrentState().unwatched.count, 1u);
}

// A paused monitor watches nothing: nothing is said to be left unwatched.
TEST_F(ControllerTest, APausedMonitorLeavesNothingUnwatched) {
  watcher.FailStarts("Cannot start watching folders: the limit fs.inotify.max_user_instances (128) is reached.", true);
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return controller->CurrentState().unwatched.count == 1; }));
  controller->Do(commands::PauseMonitor{});
  EXPECT_EQ(controller->CurrentState().unwatched, UnwatchedSummary{});
  clock.Step(std::chrono::minutes(5));
  controller->UnwatchedScanTick();
  EXPECT_FALSE(controller->MonitorActivating());
  EXPECT_FALSE(controller->Scanning());
}

// ---- Scans ----

// A scan stopped as it starts leaves the listed folders it did not reach on the list, and
// starts no run; the next change scans them, and what they hold is copied.
TEST_F(ControllerTest, FoldersAStoppedScanLeftAreScannedAtTheNextChange) {
  // Listed folders are scanned in path order: this one comes after the source folder.
  const std::string second = source + "-later";
  WriteFile(second + "/late.txt", "late");
  // Enough in the first folder that the stop, asked for right after the start, comes
  // before the scan reaches the second.
  for (int i = 0; i < 3000; ++i) WriteFile(source + "/bulk/" + std::to_string(i), "b");
  controller->Settings().SetOptions(Options(storage));
  controller->Do(commands::SetFolders{{source, second}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive(); }));

  controller->Do(commands::StartScan{true});
  controller->Do(commands::StopScan{});
  ASSERT_TRUE(PumpUntil([&] { return !scanEnds.empty(); }));
  EXPECT_EQ(scanEnds, std::vector<bool>{false});
  EXPECT_EQ(LogCount("Folder scan aborted."), 1u);
  EXPECT_FALSE(controller->State().ScanListEmpty());
  EXPECT_EQ(runsStarted, 0);
  // The bulk has done its part; gone, it is not copied by the run that the next scan's
  // end starts. Only a scan of the second folder can find the file there.
  std::filesystem::remove_all(source + "/bulk");

  const std::string trigger = source + "/trigger.txt";
  WriteFile(trigger, "t");
  watcher.Report(neUpdateItem, trigger);
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 2 && runEnds.size() == 1 && !controller->Cloning(); }));
  EXPECT_TRUE(scanEnds[1]);
  EXPECT_EQ(ReadFile(storage + second + "/late.txt"), "late");
  EXPECT_EQ(ReadFile(storage + trigger), "t");
}

// The end of the program asked for as a scan starts: the scan stops at its next entry,
// the end waits for it, and it is said to have been aborted, never to have completed.
TEST_F(ControllerTest, AnEndAsAScanStartsStopsTheScan) {
  // Enough to walk that the end, asked for right after the start, comes first.
  for (int i = 0; i < 3000; ++i) WriteFile(source + "/file" + std::to_string(i), "x");
  EngineOptions options = Options(storage);
  options.realTime = false;
  controller->Settings().SetOptions(options);
  controller->Do(commands::SetFolders{{source}});
  controller->Do(commands::StartScan{true});
  ASSERT_TRUE(controller->Scanning());
  EXPECT_TRUE(controller->Close(true));
  controller->Shutdown();
  // The scan's end reaches the controller after the wait for the workers.
  ASSERT_TRUE(PumpUntil([&] { return !scanEnds.empty(); }));
  EXPECT_EQ(scanEnds, std::vector<bool>{false});
  EXPECT_EQ(LogCount("Folder scan aborted."), 1u);
  EXPECT_EQ(LogCount("Folder scan complete"), 0u);
}

// ---- The reminder, the balloon and the queue file ----

// A scan that ends with files queued and real-time cloning off invites the user five
// seconds later; unless real-time cloning is on by then (the files are copied) or the
// queue was worked off meanwhile (nothing to invite to).
TEST_F(ControllerTest, TheReminderInvitesToCloneOrClones) {
  enum class Meanwhile { Nothing, RealTimeTurnedOn, UserCloned };
  struct Case {
    std::string name;
    Meanwhile meanwhile;
    std::vector<std::string> balloons;
    std::size_t queuedAfter;
    std::optional<bool> pendingAfter;  // a click on the balloon would start cloning
  };
  const std::vector<Case> cases = {
      {"nothing", Meanwhile::Nothing, {"3 files in queue - click here to start cloning"}, 3, true},
      {"real time turned on", Meanwhile::RealTimeTurnedOn, {kComplete}, 0, std::nullopt},
      {"the user cloned", Meanwhile::UserCloned, {kComplete}, 0, false},
  };
  for (int i = 0; i < 3; ++i) WriteFile(source + "/" + std::to_string(i) + ".txt", "x");
  EngineOptions options = Options(storage);
  options.realTime = false;
  options.changedOnly = false;  // every scan queues all three
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->Do(commands::ClearQueue{});
    controller->Settings().SetOptions(options);
    controller->Do(commands::SetFolders{{source}});
    notices.clear();
    scanEnds.clear();
    const std::size_t runs = runEnds.size();
    controller->Do(commands::StartScan{false});
    ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1; }));
    EXPECT_TRUE(controller->State().PendingNotice);
    EXPECT_EQ(Queued(), 3u);

    if (c.meanwhile == Meanwhile::UserCloned) {
      controller->Do(commands::StartCloneRun{RunOrigin::User});
      ASSERT_TRUE(RunEndedAs(runs + 1, CloneStep::Finished));
    }
    clock.Step(milliseconds(Controller::kReminderMs - 1));
    controller->ReminderTick();
    EXPECT_EQ(notices.size(), c.meanwhile == Meanwhile::UserCloned ? 1u : 0u) << "before it is due";
    if (c.meanwhile == Meanwhile::RealTimeTurnedOn) {
      EngineOptions on = options;
      on.realTime = true;
      controller->Settings().SetOptions(on);
    }
    clock.Step(milliseconds(1));
    controller->ReminderTick();
    if (c.meanwhile == Meanwhile::RealTimeTurnedOn) {
      EXPECT_TRUE(controller->Cloning());
      ASSERT_TRUE(RunEndedAs(runs + 1, CloneStep::Finished));
    }
    EXPECT_EQ(Balloons(), c.balloons);
    if (!notices.empty()) {
      EXPECT_EQ(notices.back().kind, NoticeKind::Information);
    }
    EXPECT_EQ(Queued(), c.queuedAfter);
    if (c.pendingAfter) {
      EXPECT_EQ(controller->State().PendingNotice, *c.pendingAfter);
    }
    // Once is all.
    clock.Step(std::chrono::seconds(60));
    controller->ReminderTick();
    EXPECT_EQ(Balloons(), c.balloons);
  }
}

// A click on a balloon starts cloning only for the balloon that invited to it, and once.
TEST_F(ControllerTest, ABalloonClickClonesOnlyForAPendingInvitation) {
  controller->Settings().SetOptions(Options(storage));
  QueueFiles(2);
  controller->BalloonClicked();
  EXPECT_FALSE(controller->Cloning()) << "no invitation pending";

  controller->State().PendingNotice = true;
  controller->BalloonClicked();
  EXPECT_FALSE(controller->State().PendingNotice);
  EXPECT_TRUE(controller->Cloning());
  controller->State().PendingNotice = true;
  controller->BalloonClicked();  // while the run goes
  EXPECT_EQ(runsStarted, 1);
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  EXPECT_EQ(Queued(), 0u);
  EXPECT_EQ(Balloons(), std::vector<std::string>{kComplete});
}

// Between its usual save points the queue file is saved once the queue has not changed
// for five seconds. (The schedule's every case is the core test's.)
TEST_F(ControllerTest, TheQueueFileIsSavedOnceTheQueueHasSettled) {
  const std::string queueFile = data + "/queue.dat";
  QueueFiles(2);
  EXPECT_FALSE(controller->QueueSaveTick());  // sees the change
  clock.Step(milliseconds(4999));
  EXPECT_FALSE(controller->QueueSaveTick());
  EXPECT_FALSE(Exists(queueFile));
  clock.Step(milliseconds(1));
  EXPECT_TRUE(controller->QueueSaveTick());
  ASSERT_TRUE(PumpUntil([&] { return Exists(queueFile) && LinesIn(queueFile) == 2; }));
  clock.Step(std::chrono::seconds(60));
  EXPECT_FALSE(controller->QueueSaveTick()) << "unchanged since";
}

// ---- The close ----

// The close writes the counters and the queue file. A queue file that cannot be written
// refuses the user's close, and the engine goes on; a close the system asks for happens
// all the same, and says that something was not saved.
TEST_F(ControllerTest, TheCloseSavesTheQueueAndTheCounters) {
  struct Case {
    std::string name;
    bool always;
    bool queueWritable;
    bool closes;
  };
  const std::vector<Case> cases = {
      {"the user's", false, true, true},
      {"the system's", true, true, true},
      {"the user's, queue file not writable", false, false, false},
      {"the system's, queue file not writable", true, false, true},
  };
  const std::string queueFile = data + "/queue.dat";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The controller before writes its close's counters and queue file at its end.
    controller.reset();
    std::filesystem::remove_all(queueFile);
    settings = ProgramSettings();
    Make();
    controller->Settings().SetOptions(Options(storage));
    QueueFiles(2);
    controller->State().SetCounters(controller->Snapshot().queueSize, 4, 5368709120);
    if (!c.queueWritable) std::filesystem::create_directories(queueFile + "/inside");

    EXPECT_EQ(controller->Close(c.always), c.queueWritable);
    EXPECT_EQ(controller->Closing(), c.closes);
    EXPECT_EQ(controller->SaveFailed(), c.closes && !c.queueWritable);
    const StoredCounters counters = settings.ReadCounters();
    EXPECT_EQ(counters.cloneCount, 4);
    EXPECT_EQ(counters.cloneSize, 5368709120);
    EXPECT_EQ(counters.queueSize, controller->Snapshot().queueSize);
    if (c.queueWritable) {
      EXPECT_EQ(LinesIn(queueFile), 2);
    } else {
      EXPECT_EQ(LogCount("Cannot create file \"" + queueFile + "\""), 1u);
    }
    if (c.closes) continue;

    // Refused: runs and saves go on, and a later close tries again.
    std::filesystem::remove_all(queueFile);
    controller->Do(commands::StartCloneRun{RunOrigin::User});
    EXPECT_TRUE(controller->Cloning());
    ASSERT_TRUE(RunEndedAs(runEnds.size() + 1, CloneStep::Finished));
    EXPECT_EQ(Queued(), 0u);
    QueueFiles(1, "after");
    bool saveStarted = false;
    for (int tick = 0; tick < 2; ++tick) {
      clock.Step(std::chrono::seconds(60));
      saveStarted = controller->QueueSaveTick() || saveStarted;
    }
    EXPECT_TRUE(saveStarted);
    ASSERT_TRUE(PumpUntil([&] { return Exists(queueFile) && LinesIn(queueFile) == 1; }));
    EXPECT_TRUE(controller->Close(false));
    EXPECT_TRUE(controller->Closing());
    EXPECT_EQ(LinesIn(queueFile), 1);
  }
}

// A refused close leaves the engine as it was: what its timers were to do, they still
// do, without a change or a click to wake them. Here the timers themselves run, on the
// stepped clock.
TEST_F(ControllerTest, ARefusedCloseLeavesTheSchedulesGoing) {
  // The storage look is left to its own timer, whose seconds the test does not wait out.
  storageLookInterval = milliseconds(10);
  Make();
  Watch(Options(storage));
  const std::string file = source + "/a.txt";
  WriteFile(file, "a");
  watcher.Report(neUpdateItem, file);
  ASSERT_TRUE(PumpUntil([&] { return Queued() == 1; }));
  const std::string queueFile = data + "/queue.dat";
  std::filesystem::create_directories(queueFile + "/inside");
  ASSERT_FALSE(controller->Close(false));

  clock.Step(std::chrono::seconds(3));
  ASSERT_TRUE(PumpUntil([&] { return runsStarted == 1; })) << "live cloning";
  ASSERT_TRUE(RunEndedAs(1, CloneStep::Finished));
  EXPECT_EQ(ReadFile(storage + file), "a");

  // A run that waits for the storage folder.
  std::filesystem::remove_all(queueFile);
  std::filesystem::rename(storage, folder / "away");
  QueueFiles(1);
  controller->Do(commands::StartCloneRun{RunOrigin::User});
  ASSERT_FALSE(controller->Cloning());
  std::filesystem::create_directories(queueFile + "/inside");
  ASSERT_FALSE(controller->Close(false));
  std::filesystem::rename(folder / "away", storage);
  ASSERT_TRUE(PumpUntil([&] { return runsStarted == 2; })) << "the storage look";
  ASSERT_TRUE(RunEndedAs(2, CloneStep::Paused));  // its queue file could not be written

  // An invitation that waits for its moment.
  EngineOptions realTimeOff = Options(storage);
  realTimeOff.realTime = false;
  controller->Settings().SetOptions(realTimeOff);
  controller->Do(commands::StartScan{false});
  ASSERT_TRUE(PumpUntil([&] { return scanEnds.size() == 1; }));
  ASSERT_FALSE(controller->Close(false));
  clock.Step(milliseconds(Controller::kReminderMs));
  controller->ReminderTick();
  EXPECT_EQ(Balloons().back(), std::to_string(Queued()) + " files in queue - click here to start cloning");
}


// ---- The start ----

// Holds the load on its thread until the test lets it go, or until a condition of the
// test's holds. A start that reads the files on the UI thread would wait here for ever:
// after five seconds the load goes on, and the test fails on what it finds.
class LoadGate {
 public:
  std::function<void()> Hold(std::function<bool()> until = {}) {
    return [this, until = std::move(until)] {
      std::unique_lock lock(mutex_);
      reached_ = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // The condition changes on the UI thread, which does not wake this one: looked at
      // every millisecond.
      while (!open_ && std::chrono::steady_clock::now() < deadline) {
        lock.unlock();
        const bool met = until && until();
        lock.lock();
        if (met) break;
        opened_.wait_for(lock, std::chrono::milliseconds(1));
      }
    };
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  bool Reached() {
    std::lock_guard lock(mutex_);
    return reached_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool reached_ = false;
  bool open_ = false;
};

class StartTest : public ControllerTest {
 public:
  // For the table of commands below.
  using ControllerTest::controller;
  using ControllerTest::data;
  using ControllerTest::folder;
  using ControllerTest::Options;
  using ControllerTest::Queued;
  using ControllerTest::runEnds;
  using ControllerTest::scanEnds;
  using ControllerTest::source;
  using ControllerTest::storage;
  using ControllerTest::watcher;

 protected:
  void SetUp() override {
    replivo::testing::CoreApplication();
    std::filesystem::create_directories(storage);
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(data);
    // Real files, so that a run copies them and a scan finds them.
    std::string text;
    for (int i = 0; i < kQueued; ++i) {
      const std::string path = source + "/queued" + std::to_string(i) + ".txt";
      WriteFile(path, path);
      queued.push_back(path);
      text += path + "\r\n";
    }
    WriteFile(data + "/queue.dat", text);
    WriteFile(data + "/folders.dat", source + "\r\n");
    settings.WriteCounters({kQueuedBytes, kCopied, kCopiedBytes});
  }
  void TearDown() override {
    gate->Open();
    ControllerTest::TearDown();
  }
  // Starts with the load held; the files are being read when it returns.
  void StartHeld(std::function<bool()> until = {}) {
    holdLoad = gate->Hold(std::move(until));
    Make();
    ASSERT_TRUE(controller->Loading()) << "the start read the data files before it returned";
    ASSERT_TRUE(PumpUntil([&] { return gate->Reached(); }));
  }

 public:
  std::vector<std::string> QueueFileLines() {
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(data + "/queue.dat"));
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  // Where each text stands in the log; -1 when it is not there.
  long LogPosition(const std::string& text) {
    controller->PublishTick();
    const auto at = std::find_if(log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    return at == log.end() ? -1 : static_cast<long>(at - log.begin());
  }

  std::vector<std::string> queued;
  static constexpr int kQueued = 200;
  static constexpr std::int64_t kQueuedBytes = 4096;
  static constexpr std::int64_t kCopied = 17;
  static constexpr std::int64_t kCopiedBytes = 9999;
  std::unique_ptr<LoadGate> gate = std::make_unique<LoadGate>();
};

// The start returns while the files are read; the figures, the folders and the counters
// are shown once they are in, and the start-up's log lines keep their order.
TEST_F(StartTest, TheStartReturnsAtOnceAndShowsTheFiguresOnceLoaded) {
  std::vector<EngineSnapshot> published;
  StartHeld();
  QObject::connect(controller.get(), &Controller::Published,
                   [&](const EngineSnapshot& figures) { published.push_back(figures); });
  EXPECT_EQ(controller->Snapshot().queueCount, 0u);
  EXPECT_TRUE(controller->Settings().Folders().empty());
  EXPECT_EQ(LogPosition("Replivo started."), -1);

  gate->Open();
  ASSERT_TRUE(PumpUntil([&] { return !controller->Loading(); }));
  EXPECT_EQ(controller->Settings().Folders(), std::vector<std::string>{source});
  const EngineSnapshot figures = controller->Snapshot();
  EXPECT_EQ(figures.queueCount, static_cast<std::size_t>(kQueued));
  EXPECT_EQ(figures.cloneCount, kCopied);
  EXPECT_EQ(figures.cloneSize, kCopiedBytes);
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.back().queueCount, static_cast<std::size_t>(kQueued));
  EXPECT_GE(LogPosition("Starting Replivo..."), 0);
  EXPECT_LT(LogPosition("Starting Replivo..."), LogPosition("Replivo started."));
}

struct WaitingCommand {
  const char* name;
  std::function<void(StartTest&)> command;  // given while the files load
  std::function<bool(StartTest&)> done;     // what it did, once they are in
};

void PrintTo(const WaitingCommand& c, std::ostream* out) { *out << c.name; }

class WaitingCommandTest : public StartTest, public ::testing::WithParamInterface<WaitingCommand> {};

// A command that needs what the files hold waits for the load and then runs on the
// loaded state: nothing it does is lost to the load, nor done on a half-read state.
TEST_P(WaitingCommandTest, ACommandGivenWhileLoadingRunsOnTheLoadedState) {
  const WaitingCommand& c = GetParam();
  StartHeld();
  c.command(*this);
  gate->Open();
  ASSERT_TRUE(PumpUntil([&] { return !controller->Loading(); }));
  EXPECT_TRUE(PumpUntil([&] { return c.done(*this); }));
  // The command's log lines come after the start's.
  EXPECT_GE(LogPosition("Replivo started."), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WaitingCommandTest,
    ::testing::Values(
        WaitingCommand{"ClearQueue", [](StartTest& t) { t.controller->Do(commands::ClearQueue{}); },
                       [](StartTest& t) { return t.Queued() == 0 && t.controller->Snapshot().queueCount == 0; }},
        WaitingCommand{"ResetCounters", [](StartTest& t) { t.controller->Do(commands::ResetCounters{}); },
                       [](StartTest& t) {
                         const EngineSnapshot figures = t.controller->Snapshot();
                         return figures.cloneCount == 0 && figures.cloneSize == 0 && t.Queued() == static_cast<std::size_t>(StartTest::kQueued);
                       }},
        WaitingCommand{"AddFolder",
                       [](StartTest& t) {
                         std::filesystem::create_directories(t.folder / "other");
                         t.controller->Do(commands::AddFolder{t.folder / "other"});
                       },
                       [](StartTest& t) {
                         const std::vector<std::string> both = t.Sorted({t.source, t.folder / "other"});
                         return t.Sorted(t.controller->Settings().Folders()) == both &&
                                t.Sorted(ParseListText(ReadFile(t.data + "/folders.dat"))) == both;
                       }},
        WaitingCommand{"SaveFolderListAs",
                       [](StartTest& t) { t.controller->Do(commands::SaveFolderListAs{t.folder / "saved.dat"}); },
                       [](StartTest& t) {
                         return Exists(t.folder / "saved.dat") &&
                                ParseListText(ReadFile(t.folder / "saved.dat")) == std::vector<std::string>{t.source};
                       }},
        WaitingCommand{"SetUpMonitor", [](StartTest& t) { t.controller->Do(commands::SetUpMonitor{}); },
                       [](StartTest& t) {
                         const std::vector<ScriptedWatcher::Start> starts = t.watcher.Starts();
                         return starts.size() == 1 && starts[0].folders == std::vector<std::string>{t.source};
                       }},
        WaitingCommand{"StartCatchUpScan",
                       [](StartTest& t) {
                         t.controller->Settings().SetOptions(t.Options(""));
                         t.controller->Do(commands::StartCatchUpScan{});
                       },
                       [](StartTest& t) {
                         return t.scanEnds == std::vector<bool>{true} &&
                                t.LogPosition("Starting folder scan...") > t.LogPosition("Replivo started.");
                       }},
        WaitingCommand{"StartScanOfListedFolders", [](StartTest& t) { t.controller->Do(commands::StartScan{true}); },
                       [](StartTest& t) {
                         return t.scanEnds == std::vector<bool>{true} &&
                                t.LogPosition("Starting folder scan...") > t.LogPosition("Replivo started.");
                       }},
        WaitingCommand{"StartCloneRun",
                       [](StartTest& t) {
                         t.controller->Settings().SetOptions(t.Options(t.storage));
                         t.controller->Do(commands::StartCloneRun{RunOrigin::User});
                       },
                       [](StartTest& t) {
                         if (t.runEnds != std::vector<CloneStep>{CloneStep::Finished} || t.controller->Cloning()) return false;
                         for (const std::string& path : t.queued) {
                           if (ReadFile(t.storage + path) != path) return false;
                         }
                         return t.Queued() == 0;
                       }}),
    [](const ::testing::TestParamInfo<WaitingCommand>& info) { return std::string(info.param.name); });

// A queue file that cannot be read ends the start-up at that step, as a start that read
// it on the spot did: the failure is logged, the folders read before it are taken, the
// start is not said to have ended; and what was asked meanwhile still runs.
TEST_F(StartTest, AQueueFileThatCannotBeReadEndsTheStartAtThatStep) {
  // A socket in the queue file's place is there but cannot be opened, even by root.
  std::filesystem::remove(data + "/queue.dat");
  const int listener = testing::BindSocketAt(data + "/queue.dat");
  StartHeld();
  controller->Do(commands::StartScan{true});
  gate->Open();
  ASSERT_TRUE(PumpUntil([&] { return !controller->Loading(); }));
  EXPECT_GE(LogPosition("Cannot open file \"" + data + "/queue.dat\""), 0);
  EXPECT_EQ(LogPosition("Replivo started."), -1);
  EXPECT_EQ(controller->Settings().Folders(), std::vector<std::string>{source});
  EXPECT_EQ(controller->Snapshot().cloneCount, 0);
  ASSERT_TRUE(PumpUntil([&] { return scanEnds == std::vector<bool>{true}; }));
  EXPECT_EQ(Queued(), static_cast<std::size_t>(kQueued));
  close(listener);
}

// A close that comes while the files load waits for them: the queue file and the counters
// are saved whole, never empty or half read, for the user's close and the system's alike.
TEST_F(StartTest, ACloseWhileLoadingSavesTheWholeQueueAndTheCounters) {
  for (const bool always : {false, true}) {
    SCOPED_TRACE(always ? "the system's close" : "the user's close");
    settings.WriteCounters({kQueuedBytes, kCopied, kCopiedBytes});
    // The load goes on only once the close has begun.
    StartHeld([this] { return controller->Closing(); });
    EXPECT_TRUE(controller->Close(always));
    EXPECT_FALSE(controller->Loading());
    EXPECT_EQ(QueueFileLines(), Sorted(queued));
    const StoredCounters counters = settings.ReadCounters();
    EXPECT_EQ(counters.cloneCount, kCopied);
    EXPECT_EQ(counters.cloneSize, kCopiedBytes);
    controller.reset();
    EXPECT_EQ(QueueFileLines(), Sorted(queued));
    gate = std::make_unique<LoadGate>();
  }
}

// A command given while loading and a close before the load ends: the close waits, the
// command runs on the loaded state, and what it changed is what the close saves.
TEST_F(StartTest, ACommandGivenWhileLoadingIsSavedByTheClose) {
  StartHeld([this] { return controller->Closing(); });
  controller->Do(commands::ClearQueue{});
  controller->Do(commands::ResetCounters{});
  EXPECT_TRUE(controller->Close(true));
  EXPECT_EQ(QueueFileLines(), std::vector<std::string>{});
  EXPECT_EQ(settings.ReadCounters().cloneCount, 0);
}

}  // namespace
}  // namespace replivo
