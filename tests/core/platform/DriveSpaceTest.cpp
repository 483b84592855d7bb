/*
 * Checks the total and free bytes reported for the drive that holds a folder, first on whatever
 * drive the temporary folder is on and then, outside Windows, on a small tmpfs whose size is known
 * exactly.
 */
#include "platform/DriveSpace.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempFolder.h"
#ifndef _WIN32
#include "support/ScopedMount.h"
#endif

namespace replivo::platform {
namespace {

using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

TEST(DriveSpaceTest, AFolderThatIsNotThereHasNoDrive) {
  TempFolder folder;
  EXPECT_FALSE(SpaceOfDrive(folder / "not-there").has_value());
}

TEST(DriveSpaceTest, TheFreeRoomIsPartOfTheDrive) {
  TempFolder folder;
  const std::optional<DriveSpace> space = SpaceOfDrive(folder.path());
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(space->totalBytes, 0u);
  EXPECT_LE(space->freeBytes, space->totalBytes);
}

#ifndef _WIN32
TEST(DriveSpaceTest, TellsTheSizeOfADriveAndWhatAFileTakes) {
  TempFolder folder;
  replivo::testing::ScopedMount drive;
  const std::string root = folder / "drive";
  // Mounting usually needs special rights, so a refusal skips the test instead of failing it.
  if (!drive.Mount("tmpfs", root, "tmpfs", 0, "size=8m")) GTEST_SKIP() << "cannot mount a tmpfs: " << drive.Error();
  const std::optional<DriveSpace> empty = SpaceOfDrive(root);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->totalBytes, 8u * 1024 * 1024);
  EXPECT_EQ(empty->freeBytes, empty->totalBytes);
  WriteFile(root + "/two-mebibytes", std::string(2 * 1024 * 1024, 'x'));
  const std::optional<DriveSpace> used = SpaceOfDrive(root);
  ASSERT_TRUE(used.has_value());
  // 8 MiB less the 2 MiB written. The result is exact because tmpfs stores contents in whole pages
  // and 2 MiB fills its pages completely.
  EXPECT_EQ(used->freeBytes, 6u * 1024 * 1024);
}
#endif

}  // namespace
}  // namespace replivo::platform
