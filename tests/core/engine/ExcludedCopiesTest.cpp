// What the storage folder still holds of excluded paths, found and removed on a real
// storage folder laid out as copies and kept versions leave it.
#include "engine/ExcludedCopies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/StorageLayout.h"
#include "support/SystemCallFault.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using testing::Exists;
using testing::Minutes;
using testing::StorageLayout;
using testing::TempFolder;

std::shared_ptr<const FolderExclusions> ExclusionsOf(const std::vector<std::string>& lines,
                                                     const std::vector<std::string>& listed) {
  return std::make_shared<const FolderExclusions>(std::make_shared<const ExclusionRules>(lines), listed);
}

using Found = std::tuple<std::string, bool, std::int64_t, std::int64_t>;  // path, folder, files, bytes

std::vector<Found> Listed(const ExcludedCopies& found) {
  std::vector<Found> paths;
  for (const ExcludedStoredPath& path : found.paths) paths.emplace_back(path.sourcePath, path.isFolder, path.files, path.bytes);
  return paths;
}

// A watched folder backed up with versions, a few of its paths excluded, a watched folder
// inside one of them, a link to a folder outside, and a copy outside every watched folder.
class ExcludedCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept: not excluded, or taken back in.
    keep(layout.PutCopy(home + "/docs/report.odt", "report", Minutes(1)));
    keep(layout.PutReplacedVersion(home + "/docs/report.odt", "report0", Minutes(0), Minutes(1)));
    keep(layout.PutCopy(home + "/docs/keep.part", "keep", Minutes(1)));
    layout.RecordDeleted(home + "/docs/gone.txt", Minutes(2));
    keep(layout.VersionsFolderOf(home + "/docs") + "/.replivo-history");
    keep(layout.PutCopy(elsewhere + "/stray.part", "stray", Minutes(1)));
    // A file once named "build" that a folder replaced: "build/" speaks of folders only.
    keep(layout.PutReplacedVersion(home + "/build", "old file", Minutes(0), Minutes(1)));
    // A watched folder of its own inside the excluded folder: judged by its own rules.
    keep(layout.PutCopy(inner + "/x.o", "inner!", Minutes(1)));

    // Gone: a file's copy and versions (11 + 6 + 6 bytes), a file known by its versions
    // alone (7), a whole folder with its versions (5 + 3 + 8 + 5).
    drop(layout.PutCopy(home + "/docs/film.part", "film-latest", Minutes(3)));
    drop(layout.PutReplacedVersion(home + "/docs/film.part", "film-1", Minutes(1), Minutes(2)));
    drop(layout.PutReplacedVersion(home + "/docs/film.part", "film-2", Minutes(2), Minutes(3)));
    drop(layout.PutReplacedVersion(home + "/old.part", "old.prt", Minutes(0), Minutes(1)));
    drop(layout.PutCopy(home + "/build/a.o", "a.o-2", Minutes(2)));
    drop(layout.PutReplacedVersion(home + "/build/a.o", "a.o", Minutes(1), Minutes(2)));
    drop(layout.PutCopy(home + "/build/sub/b.o", "b.o-1234", Minutes(1)));
    drop(layout.PutReplacedVersion(home + "/build/gone.o", "gone!", Minutes(0), Minutes(1)));
    drop(layout.VersionsFolderOf(home + "/build") + "/.replivo-history");
    testing::WriteFile(layout.VersionsFolderOf(home + "/build") + "/.replivo-history", "# history\n");
    // Planted in the storage folder: the link goes, what it leads to stays.
    testing::WriteFile(folder / "outside/precious.txt", "precious");
    keep(folder / "outside/precious.txt");
    std::filesystem::create_directory_symlink(folder / "outside", storage + home + "/build/link");
    drop(storage + home + "/build/link");
  }

  void keep(const std::string& path) { kept.push_back(path); }
  void drop(const std::string& path) { dropped.push_back(path); }

  // The paths laid out that are still there; a link counts itself.
  std::vector<std::string> Remaining(const std::vector<std::string>& paths) const {
    std::vector<std::string> there;
    for (const std::string& path : paths) {
      if (std::filesystem::exists(std::filesystem::symlink_status(path))) there.push_back(path);
    }
    return there;
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string home = folder / "home/ann";
  std::string inner = home + "/build/keep";
  std::string elsewhere = folder / "elsewhere";
  StorageLayout layout{storage};
  std::shared_ptr<const FolderExclusions> exclusions =
      ExclusionsOf({"*.part", "build/", "!keep.part", "*.txt"}, {home, inner});
  std::vector<std::string> kept;
  std::vector<std::string> dropped;
};

TEST_F(ExcludedCopiesTest, FindsEachExcludedPathWithItsFilesAndTheirSize) {
  const ExcludedCopies found = FindExcludedCopies(storage, *exclusions);
  EXPECT_THAT(Listed(found), ::testing::UnorderedElementsAre(Found{home + "/build", true, 3, 5 + 3 + 8 + 5},
                                                             Found{home + "/docs/film.part", false, 1, 11 + 6 + 6},
                                                             Found{home + "/old.part", false, 1, 7}));
  EXPECT_EQ(found.files, 5);
  EXPECT_EQ(found.bytes, 21 + 23 + 7);
  // Finding changes nothing.
  EXPECT_EQ(Remaining(dropped), dropped);
}

TEST_F(ExcludedCopiesTest, RemovesExactlyTheExcludedCopiesAndTheirVersionsAndNeverFollowsALink) {
  const ExcludedCopies found = FindExcludedCopies(storage, *exclusions);
  const ExcludedCopiesRemoval removal = RemoveExcludedCopies(storage, found, *exclusions);
  EXPECT_EQ(removal.failures, std::vector<std::string>{});
  EXPECT_EQ(removal.files, 5);
  EXPECT_EQ(removal.bytes, found.bytes);
  EXPECT_EQ(Remaining(dropped), std::vector<std::string>{});
  EXPECT_EQ(Remaining(kept), kept);
  // The folders of the versions folder that held nothing else went with them.
  EXPECT_FALSE(Exists(layout.VersionsFolderOf(home + "/docs/film.part")));
  EXPECT_FALSE(Exists(layout.VersionsFolderOf(home + "/build/sub")));
  EXPECT_FALSE(Exists(storage + home + "/build/sub"));
  // Nothing is left to find.
  EXPECT_TRUE(FindExcludedCopies(storage, *exclusions).Empty());
}

TEST_F(ExcludedCopiesTest, APathTakenBackInSinceItWasFoundStays) {
  const ExcludedCopies found = FindExcludedCopies(storage, *exclusions);
  const auto now = ExclusionsOf({"build/"}, {home, inner});
  const ExcludedCopiesRemoval removal = RemoveExcludedCopies(storage, found, *now);
  EXPECT_EQ(removal.files, 3);
  EXPECT_TRUE(Exists(storage + home + "/docs/film.part"));
  EXPECT_TRUE(Exists(layout.VersionsFolderOf(home + "/old.part")));
  EXPECT_FALSE(Exists(storage + home + "/build/a.o"));
}

TEST_F(ExcludedCopiesTest, AnExcludedWatchedFolderGoesWholeButNeverTheStorageFolder) {
  // Its own cache directory tag, or a full-path line, excludes a watched folder as a whole.
  const auto whole = ExclusionsOf({home + "/build/"}, {home, inner});
  const ExcludedCopies found = FindExcludedCopies(storage, *whole);
  EXPECT_THAT(Listed(found), ::testing::ElementsAre(Found{home + "/build", true, 3, 21}, Found{inner, true, 1, 6}));
  RemoveExcludedCopies(storage, found, *whole);
  EXPECT_FALSE(Exists(storage + home + "/build"));
  EXPECT_TRUE(Exists(storage + home + "/docs/film.part"));

  // The watched folder "/" maps onto the storage folder itself, which is never removed.
  PathMatching rootIsACache{&kLinuxPathRules, LetterCase::Told, [](const std::string& folder) { return folder == "/"; }};
  const FolderExclusions root(
      std::make_shared<const ExclusionRules>(std::vector<std::string>{"CACHEDIR.TAG"}, std::move(rootIsACache)), {"/"});
  ASSERT_TRUE(root.Folders().front().ListedFolderVerdict().excluded);
  EXPECT_TRUE(FindExcludedCopies(storage, root).Empty());
}

// A storage drive that has gone read-only: every entry stays, and each one says why.
TEST_F(ExcludedCopiesTest, AnEntryThatCannotBeRemovedIsNamedWithTheSystemsReason) {
  const ExcludedCopies found = FindExcludedCopies(storage, *exclusions);
  EXPECT_EXIT(
      {
        if (!testing::FailSystemCalls({{SYS_unlinkat, EROFS}})) _exit(2);
        const ExcludedCopiesRemoval removal = RemoveExcludedCopies(storage, found, *exclusions);
        const std::string copy = "Cannot remove \"" + storage + home + "/docs/film.part\". Read-only file system";
        bool named = false;
        for (const std::string& failure : removal.failures) named = named || failure == copy;
        for (const std::string& failure : removal.failures) std::cerr << failure << "\n";
        _exit(named && removal.files == 0 && Remaining(dropped) == dropped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace replivo
