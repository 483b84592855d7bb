// The controller on the system's own watcher with the inotify watches run out: in a user
// namespace whose watch limit is lowered, so that nothing else on the machine feels it.
// The clock is stepped, so that a pass of the scans is never waited for.
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Controller.h"
#include "app/ProgramSettings.h"
#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/SteppedClock.h"
#include "support/TempFolder.h"
#include "support/UserNamespace.h"

namespace replivo {
namespace {

using replivo::testing::PumpUntil;
using replivo::testing::ReadFile;
using replivo::testing::SteppedClock;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

// The listed folder and the watch's own take one watch each: with ten subfolders and a
// limit of five, six are left unwatched.
constexpr int kWatchLimit = 5;
constexpr int kSubfolders = 10;

class WatchLimitCatchUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::InUserNamespaceChild()) return;
    testing::CoreApplication();
    for (int sub = 0; sub < kSubfolders; ++sub) std::filesystem::create_directories(Sub(sub));
    std::filesystem::create_directories(storage);
    controller = std::make_unique<Controller>(ControllerSetup{data, &settings, {}, {}, clock.Function()});
    QObject::connect(controller.get(), &Controller::LogLines, [this](const QStringList& lines) {
      for (const QString& line : lines) log.push_back(line.toStdString());
    });
    controller->Start();
    ASSERT_TRUE(PumpUntil([&] { return !controller->Loading(); }));
  }
  void TearDown() override { controller.reset(); }

  std::string Sub(int sub) const { return source + "/sub" + std::to_string(sub); }
  bool Copied(const std::string& file) const {
    return std::filesystem::exists(storage + file) && ReadFile(storage + file) == file;
  }
  bool Queued(const std::string& file) const {
    const std::vector<std::string> queued = controller->QueuedPaths();
    return std::find(queued.begin(), queued.end(), file) != queued.end();
  }
  // Writes a file holding its own path into each subfolder.
  std::vector<std::string> WriteInEach(const std::vector<int>& subs, const std::string& name) {
    std::vector<std::string> files;
    for (const int sub : subs) {
      files.push_back(Sub(sub) + "/" + name);
      WriteFile(files.back(), files.back());
    }
    return files;
  }
  bool Logged(const std::string& text) {
    controller->PublishTick();
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  std::size_t Unwatched() const { return controller->CurrentState().unwatched.count; }
  // A pass of the scans is due, and is run.
  void RunPass() {
    clock.Step(std::chrono::minutes(5));
    controller->UnwatchedScanTick();
  }

  TempFolder folder;
  std::string source = folder / "source";
  std::string storage = folder / "storage";
  std::string data = folder / "data";
  ProgramSettings settings;
  SteppedClock clock;
  std::unique_ptr<Controller> controller;
  std::vector<std::string> log;
};

// What changes in a folder the limit kept out is queued by the next pass of the scans, and
// at once when a deleted folder's watch frees room for it; the user is told which limit it
// was and how to raise it.
TEST_F(WatchLimitCatchUpTest, FilesInFoldersLeftUnwatchedAreQueuedByThePassesAndWhenAWatchFrees) {
  if (!testing::InUserNamespaceChild()) {
    testing::RunCurrentTestInUserNamespace("max_inotify_watches", kWatchLimit);
    return;
  }
  EngineOptions options;
  options.storageFolder = storage;
  controller->Settings().SetOptions(options);
  controller->Do(commands::SetFolders{{source}});
  controller->Do(commands::SetUpMonitor{});
  ASSERT_TRUE(PumpUntil([&] { return controller->MonitorActive() && Unwatched() > 0; }));
  const std::size_t unwatched = Unwatched();
  EXPECT_EQ(unwatched, 6u);
  EXPECT_TRUE(controller->CurrentState().unwatched.limit);
  EXPECT_TRUE(Logged("the limit user.max_inotify_watches (5) of this user namespace"));
  EXPECT_TRUE(Logged("sysctl user.max_inotify_watches=<n>"));
  EXPECT_TRUE(Logged(std::to_string(unwatched) + " folders not watched (inotify limit): scanned every 5 minutes"));

  // The watched folders report their new files; the others say nothing.
  std::vector<int> all(kSubfolders);
  for (int sub = 0; sub < kSubfolders; ++sub) all[sub] = sub;
  const std::vector<std::string> first = WriteInEach(all, "first.txt");
  ASSERT_TRUE(PumpUntil([&] { return controller->QueuedPaths().size() == kSubfolders - unwatched; }));
  std::vector<int> watchedSubs;
  std::vector<int> unwatchedSubs;
  for (int sub = 0; sub < kSubfolders; ++sub) (Queued(first[sub]) ? watchedSubs : unwatchedSubs).push_back(sub);
  ASSERT_EQ(unwatchedSubs.size(), unwatched);

  // The pass tries them again (the limit still turns them away) and scans them: their
  // files are queued, and the scan's end copies the queue.
  RunPass();
  ASSERT_TRUE(PumpUntil([&] { return std::all_of(first.begin(), first.end(), [&](const auto& f) { return Copied(f); }); }));
  EXPECT_EQ(Unwatched(), unwatched);

  // A watched folder deleted makes room for one of the others, which is scanned at once.
  const std::vector<std::string> late = WriteInEach(unwatchedSubs, "late.txt");
  std::filesystem::remove_all(Sub(watchedSubs.front()));
  ASSERT_TRUE(PumpUntil([&] { return Unwatched() == unwatched - 1; }));
  ASSERT_TRUE(PumpUntil([&] { return std::any_of(late.begin(), late.end(), [&](const auto& f) { return Copied(f); }); }));
  ASSERT_TRUE(PumpUntil([&] { return !controller->Scanning() && !controller->Cloning(); }));
  EXPECT_EQ(std::count_if(late.begin(), late.end(), [&](const auto& f) { return Copied(f); }), 1);

  // The rest wait for the next pass.
  RunPass();
  EXPECT_TRUE(PumpUntil([&] { return std::all_of(late.begin(), late.end(), [&](const auto& f) { return Copied(f); }); }));
  EXPECT_TRUE(PumpUntil([&] { return !controller->Scanning() && !controller->Cloning(); }));
}

}  // namespace
}  // namespace replivo
