/*
 * Checks what the controller does when the storage drive has no room, using a real tmpfs of 2 MB
 * mounted on the storage folder. A test fills the drive, queues source files and asks for a run;
 * the signals then record the last published state and the balloon texts. In one test the queue
 * waits until the filler is removed, in the other old versions give way to the copy. Both depend
 * on the mount made in SetUp and are skipped where it is not possible.
 */
#include "app/Controller.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/common/VersionNames.h"
#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/RecordingSink.h"
#include "support/ScopedMount.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using replivo::testing::Exists;
using replivo::testing::PumpUntil;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

constexpr std::size_t kKiB = 1024;

// Writes the file in blocks until the drive is full; false when not even one block fitted.
bool WriteUntilFull(const std::string& path, std::size_t most = SIZE_MAX) {
  std::ofstream file(path, std::ios::binary);
  const std::string block(4 * kKiB, 'f');
  std::size_t written = 0;
  // Each block is flushed, so that a full drive is noticed at the block that does not fit and not
  // later in the stream's buffer.
  while (written < most && file.write(block.data(), static_cast<std::streamsize>(block.size())) && file.flush()) {
    written += block.size();
  }
  // True means that the drive stopped the writing. A file that reached its limit gives false: with
  // most at 128 KiB, 32 blocks of 4 KiB are written and written equals most.
  return written > 0 && written < most;
}

class ControllerStorageFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    replivo::testing::CoreApplication();
    std::filesystem::create_directories(storage);
    std::filesystem::create_directories(source);
    // The mount comes before the controller starts, so the controller sees the small drive from
    // the beginning. A skip leaves SetUp here, and the test body does not run.
    if (!drive.Mount("tmpfs", storage, "tmpfs", 0, "size=2m")) GTEST_SKIP() << "cannot mount a tmpfs: " << drive.Error();
    QObject::connect(&controller, &Controller::StateChanged, [this](const ControllerState& state) { published = state; });
    QObject::connect(&controller, &Controller::Notice,
                     [this](const QString&, const QString& text, NoticeKind) { balloons.push_back(text.toStdString()); });
    controller.Start();
    ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
    controller.Settings().SetOptions({.storageFolder = storage, .realTime = false});
    controller.Do(commands::SetFolders{{source}});
  }
  // Creates a source file of the given size and queues it directly. The returned path, put after
  // the storage path, is where its copy will be.
  std::string Queued(const std::string& name, std::size_t size) {
    const std::string path = source + "/" + name;
    WriteFile(path, std::string(size, 'n'));
    controller.State().Enqueue(path, static_cast<std::int64_t>(size), sink);
    return path;
  }
  bool BalloonStartingWith(const std::string& start) const {
    for (const std::string& text : balloons) {
      if (text.starts_with(start)) return true;
    }
    return false;
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string source = folder / "source";
  // Members are destroyed from the last to the first, so the controller goes before the mount, and
  // the mount before the folder it lies in.
  replivo::testing::ScopedMount drive;
  replivo::testing::RecordingSink sink;
  // The short interval lets the controller notice the freed room within the test's waiting time.
  Controller controller{ControllerSetup{.dataFolder = folder / "data",
                                        .storageLookInterval = std::chrono::milliseconds(10)}};
  ControllerState published;
  std::vector<std::string> balloons;
};

TEST_F(ControllerStorageFullTest, AFullDriveIsPublishedAndTheCopiesGoOnOnceThereIsRoom) {
  const std::string filler = storage + "/filler.bin";
  ASSERT_TRUE(WriteUntilFull(filler));
  const std::string first = Queued("a.txt", 100 * kKiB);
  const std::string second = Queued("b.txt", 10);

  controller.Do(commands::StartCloneRun{RunOrigin::User});
  // The full drive may be published while the run is still going, so its end is awaited as well.
  ASSERT_TRUE(PumpUntil([&] { return published.storageFull.full && !published.copying; }));
  EXPECT_EQ(published.activity, Activity::WaitingForStorage);
  // Both files wait, including the one of 10 bytes.
  EXPECT_EQ(published.storageFull.waiting, 2u);
  EXPECT_GE(published.storageFull.neededBytes, static_cast<std::int64_t>(100 * kKiB));
  EXPECT_TRUE(BalloonStartingWith("Storage drive full: 2 files wait.")) << ::testing::PrintToString(balloons);
  // Live cloning does not try the drive again meanwhile.
  controller.Do(commands::StartCloneRun{RunOrigin::LiveCloning});
  EXPECT_FALSE(controller.Cloning());

  // No command follows the removal: the controller has to find the room and go on by itself.
  std::filesystem::remove(filler);
  ASSERT_TRUE(PumpUntil([&] { return Exists(storage + first) && Exists(storage + second) && !published.copying; }));
  EXPECT_FALSE(published.storageFull.full);
  EXPECT_EQ(controller.State().QueueCount(), 0u);
}

TEST_F(ControllerStorageFullTest, VersionsRemovedToMakeRoomAreToldInABalloon) {
  // Versions two days old fill the drive; a copy gets its room from them.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::int64_t twoDaysAgo =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - std::chrono::hours(48)).count();
  // Sixteen files of 128 KiB make up the 2 MB, so 64 turns are more than enough. The loop ends
  // early at the first file that is cut short by the full drive.
  for (int i = 0; i < 64; ++i) {
    const std::string name = "v" + std::to_string(i) + ".bin";
    const std::string folderOfIt = storage + "/.replivo-versions/" + name;
    std::filesystem::create_directories(folderOfIt);
    // The times are 1,000,000 ns apart, which is one millisecond, so the versions have distinct
    // ages.
    if (WriteUntilFull(folderOfIt + "/" + platform::VersionFileName(twoDaysAgo + i * 1'000'000, name), 128 * kKiB)) break;
  }
  // Two whole versions would free 256 KiB, so at least three have to go for these 300 KiB.
  const std::string copied = Queued("a.txt", 300 * kKiB);

  controller.Do(commands::StartCloneRun{RunOrigin::User});
  ASSERT_TRUE(PumpUntil([&] { return Exists(storage + copied) && !published.copying; }));
  // The balloon is awaited separately, as it may come after the copy is in place.
  EXPECT_TRUE(PumpUntil([&] { return BalloonStartingWith("Earlier versions removed to make room: "); }))
      << ::testing::PrintToString(balloons);
  EXPECT_FALSE(published.storageFull.full);
}

}  // namespace
}  // namespace replivo
