#include "app/Controller.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/common/VersionNames.h"
#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/ScopedMount.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using replivo::testing::Exists;
using replivo::testing::PumpUntil;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

std::int64_t DaysAgo(int days) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now - std::chrono::hours(24) * days).count();
}

class ControllerThinningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    replivo::testing::CoreApplication();
    std::filesystem::create_directories(storage);
    std::filesystem::create_directories(source);
    controller.Start();
    ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  }
  std::string Version(const std::string& relative, std::int64_t madeNs) {
    const std::string name = std::filesystem::path(relative).filename().string();
    const std::string path = storage + "/.replivo-versions/" + relative + "/" + platform::VersionFileName(madeNs, name);
    WriteFile(path, "earlier");
    return path;
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string source = folder / "source";
  Controller controller{ControllerSetup{.dataFolder = folder / "data"}};
};

// The user's versions still age out when no new ones are kept, by the maximum age the
// user set.
TEST_F(ControllerThinningTest, TheEndOfARunThinsTheVersionsByTheMaximumAge) {
  controller.Settings().SetOptions({.storageFolder = storage, .keepVersions = false, .versionMaxAgeDays = 30});
  controller.Do(commands::SetFolders{{source}});
  const std::string pastMaximum = Version("docs/report.txt", DaysAgo(60));
  const std::string withinMaximum = Version("docs/report.txt", DaysAgo(10));
  const std::string copy = storage + "/docs/report.txt";
  WriteFile(copy, "current");
  bool runEnded = false;
  QObject::connect(&controller, &Controller::CloneRunEnded, [&] { runEnded = true; });

  controller.Do(commands::StartCloneRun{RunOrigin::User});

  ASSERT_TRUE(PumpUntil([&] { return runEnded && !Exists(pastMaximum); }));
  EXPECT_TRUE(Exists(withinMaximum));
  EXPECT_TRUE(Exists(copy));
}

TEST_F(ControllerThinningTest, AStorageFolderThatComesBackIsThinned) {
  const std::string later = folder / "later";
  controller.Settings().SetOptions({.storageFolder = later});
  controller.Do(commands::SetFolders{{source}});
  bool runEnded = false;
  QObject::connect(&controller, &Controller::CloneRunEnded, [&] { runEnded = true; });
  // Nothing is queued: no run starts when the folder is back, only the thinning.
  controller.Do(commands::StartCloneRun{RunOrigin::User});
  const std::string pastMaximum = later + "/.replivo-versions/a.txt/" + platform::VersionFileName(DaysAgo(400), "a.txt");
  WriteFile(pastMaximum, "earlier");

  controller.StorageLookTick();  // as its timer does every few seconds
  EXPECT_FALSE(controller.Cloning());
  ASSERT_TRUE(PumpUntil([&] { return !Exists(pastMaximum); }));
  EXPECT_FALSE(runEnded);
}

// Within minutes of the last pass, a run's end thins again only when the drive is short of
// room, and then at once.
TEST_F(ControllerThinningTest, ARunEndingOnADriveShortOfRoomThinsAtOnce) {
  replivo::testing::ScopedMount drive;
  if (!drive.Mount("tmpfs", storage, "tmpfs", 0, "size=16m")) GTEST_SKIP() << "cannot mount a tmpfs: " << drive.Error();
  constexpr std::size_t kMiB = 1024 * 1024;
  controller.Settings().SetOptions({.storageFolder = storage});
  controller.Do(commands::SetFolders{{source}});
  int thinningPasses = 0;
  QObject::connect(&controller, &Controller::ThinningEnded, [&] { ++thinningPasses; });
  int runsEnded = 0;
  QObject::connect(&controller, &Controller::CloneRunEnded, [&] { ++runsEnded; });
  // One version a file, of the last days, which the schedule keeps: only the space guard
  // removes them (and it leaves those of the last day).
  auto version = [&](int daysAgo) {
    const std::string name = "v" + std::to_string(daysAgo) + ".bin";
    const std::int64_t madeNs = DaysAgo(daysAgo);
    const std::string path = storage + "/.replivo-versions/" + name + "/" + platform::VersionFileName(madeNs, name);
    WriteFile(path, std::string(kMiB, 'v'));
    return path;
  };
  // 10 MiB of copies and 5 MiB of versions leave less than the 1.6 MiB the drive keeps free.
  WriteFile(storage + "/big.bin", std::string(10 * kMiB, 'c'));
  const std::string oldest = version(10);
  const std::string second = version(9);
  for (int daysAgo : {8, 7, 6}) version(daysAgo);

  controller.Do(commands::StartCloneRun{RunOrigin::User});
  ASSERT_TRUE(PumpUntil([&] { return runsEnded == 1 && thinningPasses == 1; }));
  EXPECT_FALSE(Exists(oldest));
  EXPECT_TRUE(Exists(second));

  // Short of room again, a moment later.
  version(5);
  controller.Do(commands::StartCloneRun{RunOrigin::User});
  ASSERT_TRUE(PumpUntil([&] { return runsEnded == 2 && !Exists(second); }));
  EXPECT_TRUE(Exists(storage + "/big.bin"));
}

}  // namespace
}  // namespace replivo
