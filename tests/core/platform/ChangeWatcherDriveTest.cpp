// The system's watcher and drives that come and go under a listed folder: tmpfs file
// systems mounted for each test, as a USB disk, a second disk or a share is. Mounting
// takes root, which the tests have in CI; elsewhere they are skipped.
#include "platform/ChangeWatcher.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ScopedMount.h"
#include "support/TempFolder.h"
#include "support/WatcherFixture.h"

namespace replivo::platform {
namespace {

using replivo::testing::Back;
using replivo::testing::Change;
using replivo::testing::Describe;
using replivo::testing::Gone;
using replivo::testing::ScopedMount;
using replivo::testing::TempFolder;
using replivo::testing::WatcherFixture;
using replivo::testing::WriteFile;

void MakeFolder(const std::string& path) { std::filesystem::create_directories(path); }

class ChangeWatcherDriveTest : public WatcherFixture {
 protected:
  ChangeWatcherDriveTest() : WatcherFixture(std::chrono::seconds(5)) {}
  // The watcher stops before the drives and the folder outside the watch go.
  ~ChangeWatcherDriveTest() override { watcher_.reset(); }

  // Plugs a drive in at the folder that holds the entries (a folder's name ends in "/")
  // from the moment it appears there: it is made elsewhere and bound in place.
  ::testing::AssertionResult PlugIn(ScopedMount& drive, const std::string& at, const std::vector<std::string>& entries) {
    const std::string made = outside_ / ("made-" + std::to_string(drivesMade_++));
    ScopedMount staging;
    if (!staging.Mount("tmpfs", made, "tmpfs", 0, "size=1m")) return ::testing::AssertionFailure() << staging.Error();
    for (const std::string& entry : entries) {
      if (entry.ends_with('/')) {
        MakeFolder(made + "/" + entry);
      } else {
        WriteFile(made + "/" + entry, entry);
      }
    }
    // Bound where it belongs, it stays there once its first place is let go.
    if (!drive.Mount(made, at, nullptr, MS_BIND, "")) return ::testing::AssertionFailure() << drive.Error();
    return ::testing::AssertionSuccess();
  }

  long Count(const WatchReport& wanted) const { return std::count(reports_.begin(), reports_.end(), wanted); }

  void ExpectNothingAbout(const std::string& path) const {
    for (const WatchReport& report : reports_) {
      EXPECT_FALSE(report.path1.starts_with(path) || report.path2.starts_with(path)) << Describe({report});
    }
  }

  void CreateSentinelIn(const std::string& folder) { WatcherFixture::CreateSentinelIn(folder, "/"); }

  TempFolder outside_;
  int drivesMade_ = 0;
};

// The fault users met: the listed folder is a drive's mount point; once the drive was
// unplugged and another one plugged in, nothing written there was reported again. The
// bare mount point left between the two is not the folder the user listed, and what the
// new drive held already is not reported one file at a time: its owner scans it.
TEST_F(ChangeWatcherDriveTest, ADriveUnpluggedAndAnotherPluggedInIsWatchedAgain) {
  const std::string listed = outside_ / "drive";
  ScopedMount first;
  if (!first.Mount("tmpfs", listed, "tmpfs", 0, "size=1m")) GTEST_SKIP() << "cannot mount here: " << first.Error();
  Start({root_.path(), listed});

  first.Detach();
  ASSERT_TRUE(WaitFor(Gone(listed))) << Describe(reports_);
  WriteFile(listed + "/on-the-mount-point.txt", "");
  ScopedMount second;
  ASSERT_TRUE(PlugIn(second, listed, {"already-there.txt", "inside/"}));
  ASSERT_TRUE(WaitFor(Back(listed))) << Describe(reports_);

  const std::vector<std::string> written = {listed + "/one.txt", listed + "/two.txt", listed + "/inside/three.txt"};
  for (const std::string& file : written) WriteFile(file, file);
  ExpectInOrder(
      {Gone(listed), Back(listed), Change(neCreate, written[0]), Change(neCreate, written[1]), Change(neCreate, written[2])});
  EXPECT_EQ(Count(Gone(listed)), 1) << Describe(reports_);
  EXPECT_EQ(Count(Back(listed)), 1) << Describe(reports_);
  EXPECT_EQ(Count(Change(neRmDir, listed)), 0) << "an unplugged drive deletes nothing\n" << Describe(reports_);
  ExpectNothingAbout(listed + "/on-the-mount-point.txt");
  ExpectNothingAbout(listed + "/already-there.txt");
}

// A listed folder on a drive, below its top: once the drive is gone there is nothing under
// its name, not even a folder of the drive's own that a look-out could wait in.
TEST_F(ChangeWatcherDriveTest, AFolderOnADriveComesBackWithIt) {
  const std::string drive = outside_ / "drive";
  const std::string listed = drive + "/Documents";
  ScopedMount first;
  if (!first.Mount("tmpfs", drive, "tmpfs", 0, "size=1m")) GTEST_SKIP() << "cannot mount here: " << first.Error();
  MakeFolder(listed);
  Start({root_.path(), listed});

  first.Detach();
  ASSERT_TRUE(WaitFor(Gone(listed))) << Describe(reports_);
  ScopedMount second;
  ASSERT_TRUE(PlugIn(second, drive, {"Documents/deep/"}));
  ASSERT_TRUE(WaitFor(Back(listed))) << Describe(reports_);
  WriteFile(listed + "/deep/after.txt", "");
  ExpectInOrder({Gone(listed), Back(listed), Change(neCreate, listed + "/deep/after.txt")});
}

// No file system is shut down here, so inotify says nothing: a drive mounted on the listed
// folder (plugged in after the start, where only its empty mount point was) hides the
// folder watched. The drive is watched in its place, and once it goes, its mount point is
// not taken for it.
TEST_F(ChangeWatcherDriveTest, ADriveMountedOnTheListedFolderIsWatchedInItsPlace) {
  const std::string listed = outside_ / "mount-point";
  MakeFolder(listed);
  Start({root_.path(), listed});
  ScopedMount drive;
  if (!drive.Mount("tmpfs", listed, "tmpfs", 0, "size=1m")) GTEST_SKIP() << "cannot mount here: " << drive.Error();

  ASSERT_TRUE(WaitFor(Back(listed))) << Describe(reports_);
  WriteFile(listed + "/on-the-drive.txt", "");
  ExpectInOrder({Gone(listed), Back(listed), Change(neCreate, listed + "/on-the-drive.txt")});

  drive.Detach();
  ASSERT_TRUE(WaitFor([&](const WatchReport& report) { return report == Gone(listed) && Count(Gone(listed)) == 2; }))
      << Describe(reports_);
  WriteFile(listed + "/on-the-mount-point.txt", "");
  CreateSentinelIn(root_.path());
  EXPECT_EQ(Count(Back(listed)), 1) << Describe(reports_);
  ExpectNothingAbout(listed + "/on-the-mount-point.txt");
}

// A file open on the drive keeps its file system alive after a lazy unmount (umount -l), so
// inotify never tells of the unmount; the folder under the listed name is still another one.
TEST_F(ChangeWatcherDriveTest, ADriveDetachedWithAFileOpenOnItIsGoneAndComesBack) {
  const std::string listed = outside_ / "drive";
  ScopedMount first;
  if (!first.Mount("tmpfs", listed, "tmpfs", 0, "size=1m")) GTEST_SKIP() << "cannot mount here: " << first.Error();
  Start({root_.path(), listed});
  const int open = ::open((listed + "/open.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(open, 0);

  first.Detach();
  const bool gone = WaitFor(Gone(listed));
  close(open);
  ASSERT_TRUE(gone) << Describe(reports_);
  ScopedMount second;
  ASSERT_TRUE(PlugIn(second, listed, {}));
  ASSERT_TRUE(WaitFor(Back(listed))) << Describe(reports_);
  WriteFile(listed + "/after.txt", "");
  ExpectInOrder({Gone(listed), Back(listed), Change(neCreate, listed + "/after.txt")});
}

}  // namespace
}  // namespace replivo::platform
