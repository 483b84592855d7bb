#include "app/Controller.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/common/VersionNames.h"
#include "support/PumpUntil.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using replivo::testing::Exists;
using replivo::testing::PumpUntil;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

QCoreApplication& Application() {
  static int argc = 1;
  static char name[] = "controller_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  return application;
}

std::int64_t DaysAgo(int days) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now - std::chrono::hours(24) * days).count();
}

class ControllerThinningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application();
    std::filesystem::create_directories(storage);
    std::filesystem::create_directories(source);
    controller.Start();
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
  Controller controller{ControllerSetup{folder / "data", nullptr}};
};

// The user's versions still age out when no new ones are kept, by the maximum age the
// user set.
TEST_F(ControllerThinningTest, TheEndOfARunThinsTheVersionsByTheMaximumAge) {
  controller.SetOptions({.storageFolder = storage, .keepVersions = false, .versionMaxAgeDays = 30});
  controller.SetFolders({source});
  const std::string pastMaximum = Version("docs/report.txt", DaysAgo(60));
  const std::string withinMaximum = Version("docs/report.txt", DaysAgo(10));
  const std::string copy = storage + "/docs/report.txt";
  WriteFile(copy, "current");
  bool runEnded = false;
  QObject::connect(&controller, &Controller::CloneRunEnded, [&] { runEnded = true; });

  controller.StartCloneRun(RunOrigin::User);

  ASSERT_TRUE(PumpUntil([&] { return runEnded && !Exists(pastMaximum); }));
  EXPECT_TRUE(Exists(withinMaximum));
  EXPECT_TRUE(Exists(copy));
}

TEST_F(ControllerThinningTest, AStorageFolderThatComesBackIsThinned) {
  const std::string later = folder / "later";
  controller.SetOptions({.storageFolder = later});
  controller.SetFolders({source});
  bool runEnded = false;
  QObject::connect(&controller, &Controller::CloneRunEnded, [&] { runEnded = true; });
  // Nothing is queued: no run starts when the folder is back, only the thinning.
  controller.StartCloneRun(RunOrigin::User);
  const std::string pastMaximum = later + "/.replivo-versions/a.txt/" + platform::VersionFileName(DaysAgo(400), "a.txt");
  WriteFile(pastMaximum, "earlier");

  ASSERT_TRUE(PumpUntil([&] { return !Exists(pastMaximum); }, 4 * Controller::kStorageLookMs + 5000));
  EXPECT_FALSE(runEnded);
}

}  // namespace
}  // namespace replivo
