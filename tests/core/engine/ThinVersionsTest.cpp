#include "engine/ThinVersions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/SpaceGuard.h"
#include "platform/DriveSpace.h"
#include "platform/LocalClock.h"
#include "platform/common/VersionNames.h"
#include "support/RecordingSink.h"
#include "support/ScopedMount.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using replivo::testing::Exists;
using replivo::testing::NamesIn;
using replivo::testing::RecordingSink;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

constexpr std::int64_t kMinute = 60'000'000'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr std::int64_t At(std::int64_t day, int hour, int minute) { return day * kDay + hour * kHour + minute * kMinute; }
constexpr std::int64_t kNow = At(20000, 12, 30);
constexpr std::size_t kMiB = 1024 * 1024;

// True when something is at the path itself, a link that leads nowhere included.
bool Present(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

class ThinVersionsTest : public ::testing::Test {
 protected:
  // Where the versions of the copy at relativePath (below the storage folder) are kept.
  std::string VersionFolder(const std::string& relativePath) const { return versions + "/" + relativePath; }
  std::string VersionPath(const std::string& relativePath, std::int64_t madeNs, int duplicate = 1) const {
    const std::string name = std::filesystem::path(relativePath).filename().string();
    return VersionFolder(relativePath) + "/" + platform::VersionFileName(madeNs, name, duplicate);
  }
  std::string Version(const std::string& relativePath, std::int64_t madeNs, std::size_t size = 10, int duplicate = 1) {
    const std::string path = VersionPath(relativePath, madeNs, duplicate);
    WriteFile(path, std::string(size, 'v'));
    return path;
  }
  std::string Copy(const std::string& relativePath, std::size_t size = 10) {
    const std::string path = storage + "/" + relativePath;
    WriteFile(path, std::string(size, 'c'));
    return path;
  }
  ThinningCounts Thin(int maxAgeDays = 365, std::function<bool()> stopAsked = {}) {
    return ThinVersions({storage, kNow, maxAgeDays, std::move(stopAsked)}, sink);
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string versions = storage + "/.replivo-versions";
  RecordingSink sink;
};

TEST_F(ThinVersionsTest, AppliesTheScheduleToEachFileAndRemovesFoldersLeftEmpty) {
  const std::string copy = Copy("docs/report.txt");
  const std::string sameHourEarlier = Version("docs/report.txt", At(20000, 10, 10), 100);
  const std::string sameHourLater = Version("docs/report.txt", At(20000, 10, 50));
  const std::string tooOld = Version("docs/report.txt", kNow - 400 * kDay, 1000);
  // Another file's version in the same hour has a slot of its own.
  const std::string otherFile = Version("docs/sub/notes.md", At(20000, 10, 10));
  // Every version of this file is past the maximum age: its folder, and the empty folder
  // above it, go; the versions folder itself stays.
  const std::string ancient = Version("old/ancient.txt", kNow - 500 * kDay, 5);
  // Not a version's name: not the thinning's to remove, however old the file is.
  const std::string stranger = VersionFolder("docs/report.txt") + "/notes.txt";
  WriteFile(stranger, "kept");

  const ThinningCounts counts = Thin();

  EXPECT_EQ(counts.removed, 3u);
  EXPECT_EQ(counts.bytesFreed, 1105);
  EXPECT_FALSE(counts.stopped);
  EXPECT_FALSE(Exists(sameHourEarlier));
  EXPECT_FALSE(Exists(tooOld));
  EXPECT_FALSE(Exists(ancient));
  EXPECT_FALSE(Present(versions + "/old"));
  EXPECT_TRUE(Exists(sameHourLater));
  EXPECT_TRUE(Exists(otherFile));
  EXPECT_TRUE(Exists(stranger));
  EXPECT_TRUE(Exists(copy));
  EXPECT_TRUE(std::filesystem::is_directory(versions));
  ASSERT_EQ(sink.events.size(), 1u);
  EXPECT_NE(sink.events[0].find("3"), std::string::npos) << sink.events[0];
}

TEST_F(ThinVersionsTest, NothingToRemoveLogsNothing) {
  Version("docs/report.txt", At(20000, 12, 0));
  Copy("docs/report.txt");
  const ThinningCounts counts = Thin();
  EXPECT_EQ(counts.removed, 0u);
  EXPECT_TRUE(sink.events.empty());
  // A storage folder that never kept a version.
  TempFolder empty;
  EXPECT_EQ(ThinVersions({empty.path(), kNow, 365, {}}, sink).removed, 0u);
  EXPECT_TRUE(sink.events.empty());
}

TEST_F(ThinVersionsTest, LinksInTheVersionsFolderAreNeitherEnteredNorRemovedThrough) {
  // Outside the storage folder: files named as versions far past the maximum age.
  const std::string outside = folder / "outside";
  const std::string oldName = platform::VersionFileName(kNow - 900 * kDay, "a.txt");
  WriteFile(outside + "/" + oldName, "precious");
  WriteFile(outside + "/deeper/" + oldName, "precious");
  std::filesystem::create_directories(versions + "/docs");
  // A link that takes a file's version folder's place, one beside real versions, one to a
  // folder holding a version folder.
  std::filesystem::create_directory_symlink(outside, versions + "/docs/a.txt");
  const std::string real = Version("docs/b.txt", kNow - 900 * kDay);
  const std::string linkedVersion = VersionFolder("docs/b.txt") + "/" + platform::VersionFileName(kNow - 800 * kDay, "b.txt");
  std::filesystem::create_symlink(outside + "/" + oldName, linkedVersion);
  std::filesystem::create_directory_symlink(outside, versions + "/linked");

  const ThinningCounts counts = Thin();

  EXPECT_EQ(counts.removed, 1u);
  EXPECT_FALSE(Exists(real));
  EXPECT_THAT(NamesIn(outside), ::testing::UnorderedElementsAre(oldName, "deeper"));
  EXPECT_EQ(NamesIn(outside + "/deeper"), std::vector<std::string>{oldName});
  EXPECT_TRUE(Present(linkedVersion));
  EXPECT_TRUE(Present(versions + "/docs/a.txt"));
  EXPECT_TRUE(Present(versions + "/linked"));
}

TEST_F(ThinVersionsTest, AVersionsFolderThatIsALinkIsNotEntered) {
  const std::string outside = folder / "outside";
  const std::string old = outside + "/a.txt/" + platform::VersionFileName(kNow - 900 * kDay, "a.txt");
  WriteFile(old, "precious");
  std::filesystem::create_directories(storage);
  std::filesystem::create_directory_symlink(outside, versions);
  EXPECT_EQ(Thin().removed, 0u);
  EXPECT_TRUE(Exists(old));
}

TEST_F(ThinVersionsTest, StopsWhenAsked) {
  const std::string old = Version("docs/report.txt", kNow - 900 * kDay);
  const ThinningCounts counts = Thin(365, [] { return true; });
  EXPECT_TRUE(counts.stopped);
  EXPECT_EQ(counts.removed, 0u);
  EXPECT_TRUE(Exists(old));
}

// A small drive of its own, so that its free space is known to the byte.
class SpaceGuardDriveTest : public ThinVersionsTest {
 protected:
  void SetUp() override {
    if (!drive.Mount("tmpfs", storage, "tmpfs", 0, "size=16m")) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << drive.Error();
    }
  }
  std::uint64_t Free() const { return platform::SpaceOfDrive(storage).value().freeBytes; }

  replivo::testing::ScopedMount drive;
};

TEST_F(SpaceGuardDriveTest, RemovesTheOldestVersionsUntilTheFloorIsFreeAndKeepsTheCopies) {
  // 16 MiB: 1.6 MiB stay free. Copies take 6.5 MiB and eight versions of the last days
  // (one a day, kept by the schedule) 8 MiB, so 1.5 MiB are free: the oldest version goes,
  // and then 2.5 MiB are free.
  const std::string big = Copy("docs/big.bin", 6 * kMiB);
  const std::string small = Copy("docs/small.bin", kMiB / 2);
  std::vector<std::string> byAge;  // oldest first, spread over files in no order of their names
  const char* files[] = {"z.bin", "docs/a.bin", "m/x.bin", "docs/a.bin", "b.bin", "z.bin", "m/x.bin", "c.bin"};
  for (int i = 0; i < 8; ++i) byAge.push_back(Version(files[i], kNow - (10 - i) * kDay, kMiB));
  ASSERT_LT(Free(), SpaceGuardFloor(16 * kMiB));

  const ThinningCounts counts = Thin();

  EXPECT_EQ(counts.removed, 1u);
  EXPECT_EQ(counts.bytesFreed, static_cast<std::int64_t>(kMiB));
  EXPECT_EQ(counts.removedForRoom, 1u);
  // The user hears what went, and from when the history now reaches.
  EXPECT_EQ(counts.roomLine, VersionsGaveWayLine(1, kMiB, platform::LocalMinuteText(kNow - 9 * kDay)));
  EXPECT_THAT(sink.events, ::testing::Contains(counts.roomLine));
  EXPECT_FALSE(Exists(byAge[0]));
  for (std::size_t i = 1; i < byAge.size(); ++i) EXPECT_TRUE(Exists(byAge[i])) << byAge[i];
  EXPECT_TRUE(Exists(big));
  EXPECT_TRUE(Exists(small));
  EXPECT_GE(Free(), SpaceGuardFloor(16 * kMiB));
}

TEST_F(SpaceGuardDriveTest, WhenVersionsAreNotEnoughAllGoAndTheCopiesStay) {
  // 0.5 MiB free; both versions together give back 0.5 MiB more, short of 1.6 MiB.
  const std::string big = Copy("big.bin", 15 * kMiB);
  const std::string first = Version("a.bin", kNow - 3 * kDay, kMiB / 4);
  const std::string second = Version("b.bin", kNow - 2 * kDay, kMiB / 4);
  const ThinningCounts counts = Thin();
  EXPECT_EQ(counts.removed, 2u);
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(second));
  EXPECT_TRUE(Exists(big));
  EXPECT_LT(Free(), SpaceGuardFloor(16 * kMiB));
  EXPECT_EQ(counts.roomLine, VersionsGaveWayLine(2, kMiB / 2, ""));
}

TEST_F(SpaceGuardDriveTest, MakesRoomForACopyThatFoundTheDriveFull) {
  Copy("big.bin", 8 * kMiB);
  std::vector<std::string> byAge;
  for (int i = 0; i < 5; ++i) byAge.push_back(Version("v" + std::to_string(i) + ".bin", kNow - (40 - i) * kDay, kMiB));
  // 3 MiB free, above the floor: a copy of 3 MiB needs two versions gone.
  const ThinningCounts counts = MakeRoomForCopy(storage, 3 * kMiB, kNow, sink);
  EXPECT_EQ(counts.removed, 2u);
  EXPECT_FALSE(Exists(byAge[0]));
  EXPECT_FALSE(Exists(byAge[1]));
  EXPECT_TRUE(Exists(byAge[2]));
  EXPECT_EQ(counts.spared, 0u);
  EXPECT_THAT(sink.events,
              ::testing::ElementsAre(VersionsGaveWayLine(2, 2 * kMiB, platform::LocalMinuteText(kNow - 38 * kDay))));
}

// The copies wait for room rather than take the last day's history; the guard says so.
TEST_F(SpaceGuardDriveTest, ACopyNeverGetsRoomFromVersionsOfTheLastDay) {
  Copy("big.bin", 8 * kMiB);
  const std::string old = Version("old.bin", kNow - 2 * kDay, kMiB);
  const std::string recent = Version("recent.bin", kNow - 23 * kHour, 2 * kMiB);
  const std::string latest = Version("latest.bin", kNow - kMinute, 2 * kMiB);
  // 3 MiB free, 1.6 MiB kept free: a copy of 5 MiB needs 3.6 MiB more, which only the
  // recent versions could give.
  const ThinningCounts counts = MakeRoomForCopy(storage, 5 * kMiB, kNow, sink);
  EXPECT_EQ(counts.removed, 1u);
  EXPECT_EQ(counts.spared, 2u);
  EXPECT_FALSE(Exists(old));
  EXPECT_TRUE(Exists(recent));
  EXPECT_TRUE(Exists(latest));

  // Two hours later the one made 23 hours before may go; the newest still stays.
  RecordingSink later;
  const ThinningCounts dayLater = MakeRoomForCopy(storage, 5 * kMiB, kNow + 2 * kHour, later);
  EXPECT_EQ(dayLater.removed, 1u);
  EXPECT_EQ(dayLater.spared, 1u);
  EXPECT_FALSE(Exists(recent));
  EXPECT_TRUE(Exists(latest));
}

}  // namespace
}  // namespace replivo
