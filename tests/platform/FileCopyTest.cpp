/*
 * Checks the copying of one file into a storage folder, against real files in a temporary folder.
 * A target is given as the storage folder, the folders below it and a file name; missing folders
 * are made by a separate call before the copy. Each test then judges the returned status and what
 * really lies on disk, including files that must not be there. The later tests turn to sources
 * that cannot be copied and to targets that would lead out of the storage folder.
 */
#include "platform/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "support/TempFolder.h"

namespace replivo::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using replivo::testing::Exists;
using replivo::testing::NamesIn;
using replivo::testing::ReadFile;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

// The seed is fixed, so a given size yields the same bytes on every run and a failure can be
// repeated.
std::string RandomBytes(std::size_t size) {
  std::mt19937 random(3);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Follows links. A failed stat fails the test but does not stop it, and the caller then gets an
// all-zero result.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info;
}

class FileCopyTest : public ::testing::Test {
 protected:
  FileCopyTest() { std::filesystem::create_directory(storage); }
  CopyTarget TargetIn(std::vector<std::string> folders, std::string name) {
    return CopyTarget{storage, std::move(folders), std::move(name)};
  }
  // Must stay declared before storage, whose initializer uses it; the constructor body runs after
  // both and makes the folder.
  TempFolder folder;
  std::string storage = folder / "storage";
};

TEST_F(FileCopyTest, CopiesContentsPermissionsAndModificationTime) {
  const std::string contents = RandomBytes(3 << 20);  // more than one read or copy step
  WriteFile(folder / "source.bin", contents);
  chmod((folder / "source.bin").c_str(), 0640);
  // The first entry is the access time, the second the modification time. They are set after the
  // write, which would otherwise move the modification time to now.
  const timespec times[2] = {{1'600'000'000, 111}, {1'650'000'000, 123'456'789}};
  utimensat(AT_FDCWD, (folder / "source.bin").c_str(), times, 0);

  // Empty and "." names add no level: these four names lead to storage/a/b.
  const CopyTarget target = TargetIn({"a", "", ".", "b"}, "copy.bin");
  ASSERT_EQ(CreateTargetFolders(target), "");
  EXPECT_TRUE(TargetFolderExists(target));
  const CopyResult result = CopyFileToTarget(folder / "source.bin", target);
  ASSERT_EQ(result.status, CopyStatus::Copied) << result.errorText;

  const std::string copy = storage + "/a/b/copy.bin";
  EXPECT_EQ(ReadFile(copy), contents);
  const struct stat info = StatOf(copy);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_mtim.tv_sec, 1'650'000'000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123'456'789);
  EXPECT_EQ(result.source, StampOf(folder / "source.bin"));
  // The finished copy stands alone, with no partial copy beside it.
  EXPECT_THAT(NamesIn(storage + "/a/b"), ElementsAre("copy.bin"));
}

TEST_F(FileCopyTest, CopiesAcrossFileSystems) {
  // Another file system refuses the in-kernel copy; the plain copy must take over.
  if (!std::filesystem::is_directory("/dev/shm") || StatOf("/dev/shm").st_dev == StatOf(storage).st_dev) {
    GTEST_SKIP() << "no second file system at hand";
  }
  // A writable array, because mkdtemp puts the real name in place of the six X.
  char pattern[] = "/dev/shm/replivo-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string source = std::string(pattern) + "/source.bin";
  const std::string contents = RandomBytes(5 << 20);
  WriteFile(source, contents);
  const CopyResult result = CopyFileToTarget(source, TargetIn({}, "copy.bin"));
  // Removed before the checks, since a failing ASSERT returns at once and would leave the folder
  // behind.
  std::filesystem::remove_all(pattern);
  ASSERT_EQ(result.status, CopyStatus::Copied) << result.errorText;
  EXPECT_EQ(ReadFile(storage + "/copy.bin"), contents);
}

TEST_F(FileCopyTest, ReplacesAnOlderCopyAndRemovesAPartialCopyLeftByACrash) {
  WriteFile(folder / "source.txt", "new");
  WriteFile(storage + "/copy.txt", "old");
  // Planted under the very name that a copy to copy.txt uses for its unfinished file.
  WriteFile(storage + "/" + PartialCopyName("copy.txt"), "half of an earlier cop");
  ASSERT_EQ(CopyFileToTarget(folder / "source.txt", TargetIn({}, "copy.txt")).status, CopyStatus::Copied);
  EXPECT_EQ(ReadFile(storage + "/copy.txt"), "new");
  EXPECT_THAT(NamesIn(storage), ElementsAre("copy.txt"));
}

TEST_F(FileCopyTest, APartialCopyNameIsOneNameForEachTargetAndNeverTooLong) {
  EXPECT_EQ(PartialCopyName("a.txt"), PartialCopyName("a.txt"));
  EXPECT_NE(PartialCopyName("a.txt"), PartialCopyName("A.txt"));
  // 255 bytes is the usual limit for a file name, so a prefix put before the whole name would not
  // fit.
  EXPECT_LE(PartialCopyName(std::string(255, 'n')).size(), 64u);
  // rfind from position 0 can match only at the start, so 0 means the name begins with the prefix.
  EXPECT_EQ(PartialCopyName("x").rfind(kPartialCopyPrefix, 0), 0u);
}

TEST_F(FileCopyTest, WhatIsNotARegularFileIsNotCopied) {
  EXPECT_EQ(CopyFileToTarget(folder / "missing", TargetIn({}, "x")).status, CopyStatus::SourceMissing);
  EXPECT_EQ(CopyFileToTarget(folder / "missing/below", TargetIn({}, "x")).status, CopyStatus::SourceMissing);
  // A pipe must not hang the copy waiting for a writer.
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(CopyFileToTarget(folder / "pipe", TargetIn({}, "x")).status, CopyStatus::NotRegularFile);
  EXPECT_EQ(CopyFileToTarget(folder.path(), TargetIn({}, "x")).status, CopyStatus::NotRegularFile);
  // None of the four refusals may leave even an empty or partial file.
  EXPECT_THAT(NamesIn(storage), IsEmpty());
}

TEST_F(FileCopyTest, LinksInsideTheStorageFolderAreNeverFollowed) {
  WriteFile(folder / "source.txt", "data");
  std::filesystem::create_directory(folder / "outside");
  std::filesystem::create_directory_symlink(folder / "outside", storage + "/link");
  // The link stands in the middle of the path: if it were followed, "deeper" would be made in the
  // outside folder.
  const CopyTarget target = TargetIn({"link", "deeper"}, "copy.txt");
  EXPECT_FALSE(TargetFolderExists(target));
  EXPECT_NE(CreateTargetFolders(target), "");
  const CopyResult result = CopyFileToTarget(folder / "source.txt", target);
  EXPECT_EQ(result.status, CopyStatus::Failed);
  EXPECT_NE(result.errorText, "");
  EXPECT_THAT(NamesIn(folder / "outside"), IsEmpty());

  // A link in the target's own place is replaced, not written through.
  WriteFile(folder / "outside/victim.txt", "untouched");
  std::filesystem::create_symlink(folder / "outside/victim.txt", storage + "/copy.txt");
  ASSERT_EQ(CopyFileToTarget(folder / "source.txt", TargetIn({}, "copy.txt")).status, CopyStatus::Copied);
  EXPECT_EQ(ReadFile(folder / "outside/victim.txt"), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(storage + "/copy.txt"));
}

TEST_F(FileCopyTest, ADotDotFolderNameIsRefused) {
  WriteFile(folder / "source.txt", "data");
  // Unlike ".", this name is not skipped. The folder it leads to exists, so a false answer comes
  // from the refusal; followed, it would put escaped.txt beside the storage folder.
  const CopyTarget target = TargetIn({".."}, "escaped.txt");
  EXPECT_FALSE(TargetFolderExists(target));
  EXPECT_EQ(CopyFileToTarget(folder / "source.txt", target).status, CopyStatus::Failed);
  EXPECT_FALSE(Exists(folder / "escaped.txt"));
}

}  // namespace
}  // namespace replivo::platform
