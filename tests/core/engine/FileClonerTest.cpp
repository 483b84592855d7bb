#include "engine/FileCloner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "engine/CloneIndex.h"
#include "ReplacedDuringCopy.h"
#include "engine/PathMapping.h"
#include "platform/FileSystem.h"
#include "platform/LocalClock.h"
#include "platform/common/HistoryRecord.h"
#include "platform/common/VersionNames.h"
#include "support/RecordingSink.h"
#include "support/ScopedMount.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Exists;
using testing::NamesIn;
using testing::ReadFile;
using testing::RecordingSink;
using testing::ReplacedDuringCopy;
using testing::TempFolder;
using testing::WriteFile;

class FileClonerTest : public ::testing::Test {
 protected:
  FileClonerTest() : index(folder / "clone-index.db", [this](const std::string& line) { sink.Log(line); }) {
    std::filesystem::create_directory(storage);
  }

  // The storage folder mirrors the source's full path below it.
  std::string TargetOf(const std::string& source) const { return storage + source; }
  std::string Source(const std::string& relative, const std::string& contents) {
    WriteFile(folder / relative, contents);
    return folder / relative;
  }
  // Copies the file and puts the copy in place at once, as a batch of one.
  CloneResult Clone(const std::string& path) {
    const StorageFolderInUse inUse = index.UseStorageFolder(options.storageFolder);
    const CloneResult result = cloner.CloneFile(path, options, inUse);
    cloner.PlaceWrittenCopies();
    return result;
  }
  bool Marked(const std::string& path) {
    return index.IsMarked(index.FindStorageFolder(storage).id, path, *platform::StampOf(path));
  }
  // What the storage folder holds besides the marker that tells it apart.
  std::vector<std::string> CopiesIn(const std::string& folder) {
    std::vector<std::string> names = NamesIn(folder);
    std::erase(names, CloneIndex::kMarkerName);
    return names;
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  CloneOptions options{.storageFolder = storage, .resetMark = true};
  RecordingSink sink;
  CloneIndex index;
  EngineState state;
  FileCloner cloner{state, index, sink};
};

// Putting a batch in place, its data flushed, can take longer than writing it: the file
// stays shown as being copied until then, and not a moment longer.
TEST_F(FileClonerTest, AWrittenCopyIsShownAsCurrentUntilItIsInPlace) {
  const std::string first = Source("src/a.txt", "a");
  const std::string second = Source("src/b.txt", "b");
  const StorageFolderInUse inUse = index.UseStorageFolder(options.storageFolder);
  ASSERT_EQ(cloner.CloneFile(first, options, inUse).status, CloneStatus::Written);
  EXPECT_EQ(state.Snapshot().currentFile, first);
  ASSERT_EQ(cloner.CloneFile(second, options, inUse).status, CloneStatus::Written);
  EXPECT_EQ(state.Snapshot().currentFile, second);
  cloner.PlaceWrittenCopies();
  EXPECT_EQ(state.Snapshot().currentFile, "");
  // A file that could not be copied is not shown as being copied.
  EXPECT_EQ(cloner.CloneFile(folder / "gone.txt", options, inUse).status, CloneStatus::NotFound);
  EXPECT_EQ(state.Snapshot().currentFile, "");
}

TEST_F(FileClonerTest, CopiesUnderTheSourcesFolderPathAndCountsIt) {
  const std::string source = Source("src/docs/a.txt", "hello");
  state.SetCounters(100, 0, 0);

  const CloneResult first = Clone(source);
  EXPECT_EQ(first.status, CloneStatus::Written);
  EXPECT_FALSE(first.queueAgain);
  EXPECT_THAT(sink.events, ElementsAre("Creating directory \"" + storage + folder / "src/docs/\"", "<step>"));
  EXPECT_EQ(ReadFile(TargetOf(source)), "hello");
  EngineSnapshot figures = state.Snapshot();
  EXPECT_EQ(figures.cloneCount, 1);
  EXPECT_EQ(figures.cloneSize, 5);
  EXPECT_EQ(figures.queueSize, 95);
  EXPECT_EQ(figures.runCopies, 1);
  EXPECT_EQ(figures.currentFile, "");
  EXPECT_FALSE(Marked(source));

  // The next copy replaces the older one; the folder exists now.
  sink.events.clear();
  WriteFile(source, "hello again");
  EXPECT_TRUE(Marked(source));
  EXPECT_EQ(Clone(source).status, CloneStatus::Written);
  EXPECT_THAT(sink.events, ElementsAre("<step>"));
  EXPECT_EQ(ReadFile(TargetOf(source)), "hello again");
  figures = state.Snapshot();
  EXPECT_EQ(figures.cloneCount, 2);
  EXPECT_EQ(figures.cloneSize, 16);
  EXPECT_EQ(figures.queueSize, 84);
  EXPECT_THAT(NamesIn(storage + folder / "src/docs"), ElementsAre("a.txt"));
}

TEST_F(FileClonerTest, KeepsTheMarkWhenTheOptionIsOff) {
  const std::string source = Source("a.txt", "x");
  options.resetMark = false;
  EXPECT_EQ(Clone(source).status, CloneStatus::Written);
  EXPECT_TRUE(Marked(source));
}

TEST_F(FileClonerTest, MissingSourceIsLoggedAndNothingElseHappens) {
  std::filesystem::create_directory(folder / "a folder");
  for (const std::string& path : {folder / "gone.txt", folder / "a folder", std::string()}) {
    sink.events.clear();
    EXPECT_EQ(Clone(path).status, CloneStatus::NotFound);
    EXPECT_THAT(sink.events, ElementsAre("File not found: " + path));
  }
  EXPECT_THAT(CopiesIn(storage), IsEmpty());
  EXPECT_EQ(state.Snapshot().cloneCount, 0);
  EXPECT_EQ(state.Snapshot().queueSize, 0);
}

TEST_F(FileClonerTest, WithoutAnExistingAbsoluteStorageFolderNothingIsCopiedOrCreated) {
  const std::string source = Source("a.txt", "x");
  WriteFile(folder / "plain file", "");
  for (const std::string& storageText :
       {std::string(), std::string("relative/storage"), folder / "nowhere", folder / "plain file"}) {
    sink.events.clear();
    options.storageFolder = storageText;
    EXPECT_EQ(Clone(source).status, CloneStatus::StorageMissing) << storageText;
    // Said by the clone runs' owner, once for all of them.
    EXPECT_THAT(sink.events, IsEmpty());
  }
  EXPECT_FALSE(Exists("relative"));
  EXPECT_FALSE(Exists(folder / "nowhere"));
  EXPECT_EQ(state.Snapshot().cloneCount, 0);
  EXPECT_TRUE(Marked(source));
}

TEST_F(FileClonerTest, AFailedCopyIsLoggedWithTheReasonAndKeepsTheMark) {
  const std::string source = Source("src/a.txt", "new");
  // A link stands where the copy's first folder must go: it is never followed.
  std::filesystem::create_symlink(folder / "elsewhere", storage + "/" + SplitPath(source)[1]);
  state.SetCounters(10, 0, 0);

  EXPECT_EQ(Clone(source).status, CloneStatus::Failed);
  EXPECT_THAT(sink.events, ElementsAre("Creating directory \"" + storage + folder / "src/\"",
                                       "Error copying \"" + source + "\" to \"" + TargetOf(source) +
                                           "\". Not a directory"));
  EXPECT_TRUE(Marked(source));
  EXPECT_EQ(state.Snapshot().cloneCount, 0);
  EXPECT_EQ(state.Snapshot().cloneSize, 0);
  EXPECT_EQ(state.Snapshot().queueSize, 10);
}

// A copy of a file where a folder of its name must now go: the source file became a
// folder. The copy is kept as the file's version and the folder made.
TEST_F(FileClonerTest, AFileWhoseNameIsNowAFoldersGivesWayAndStaysAsAVersion) {
  const std::string source = Source("src/a.txt", "new");
  const std::string inTheWay = storage + folder.path() + "/src";
  WriteFile(inTheWay, "the copy of a file called src");
  EXPECT_EQ(Clone(source).status, CloneStatus::Written);
  EXPECT_EQ(ReadFile(TargetOf(source)), "new");
  const std::string versions = storage + "/.replivo-versions" + folder.path() + "/src";
  std::vector<std::string> kept;
  for (const std::string& name : NamesIn(versions)) {
    if (std::filesystem::is_regular_file(versions + "/" + name) && name.starts_with("replaced ")) kept.push_back(name);
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFile(versions + "/" + kept[0]), "the copy of a file called src");
}

// The option says whether the copy a newer one replaces is kept as a version.
TEST_F(FileClonerTest, AReplacedCopyIsKeptAsAVersionWhenTheOptionIsOn) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    std::filesystem::remove_all(storage + "/.replivo-versions");
    options.keepVersions = keep;
    const std::string source = Source("src/a.txt", "older");
    ASSERT_EQ(Clone(source).status, CloneStatus::Written);
    WriteFile(source, "newer");
    ASSERT_EQ(Clone(source).status, CloneStatus::Written);
    EXPECT_EQ(ReadFile(TargetOf(source)), "newer");
    const std::string versions = storage + "/.replivo-versions" + source;
    EXPECT_EQ(Exists(versions), keep);
    if (keep) {
      ASSERT_EQ(NamesIn(versions).size(), 1u);
      EXPECT_EQ(ReadFile(versions + "/" + NamesIn(versions).front()), "older");
    }
  }
}

// Replacing the copy without its version would lose it: the copy fails, says why, and the
// file stays marked for the next try.
TEST_F(FileClonerTest, ACopyWhoseVersionCannotBeKeptFailsAndKeepsTheOlderCopy) {
  const std::string source = Source("src/a.txt", "older");
  ASSERT_EQ(Clone(source).status, CloneStatus::Written);
  // The first copy's placing is in the history record of its folder's mirror, beside
  // where the file's versions go.
  const std::string mirror = storage + "/" + std::string(platform::kVersionsFolderName) + folder.path() + "/src";
  ASSERT_THAT(NamesIn(mirror), ElementsAre(platform::kHistoryRecordName));
  WriteFile(mirror + "/a.txt", "a file where the file's versions folder goes");
  WriteFile(source, "newer");
  sink.events.clear();

  Clone(source);
  EXPECT_THAT(sink.events, ElementsAre("Error copying \"" + source + "\" to \"" + TargetOf(source) +
                                       "\". Not a directory"));
  EXPECT_EQ(ReadFile(TargetOf(source)), "older");
  EXPECT_TRUE(Marked(source));
  EXPECT_THAT(NamesIn(std::filesystem::path(TargetOf(source)).parent_path()), ElementsAre("a.txt"));
  EXPECT_EQ(ReadFile(mirror + "/a.txt"), "a file where the file's versions folder goes");
  // Nothing was placed: the record tells of the first copy alone.
  const auto history = platform::ParseHistory(ReadFile(mirror + "/" + std::string(platform::kHistoryRecordName)));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].event, platform::HistoryEvent::Placed);
  EXPECT_EQ(history[0].name, "a.txt");
}

// A folder of the mirror where a file's copy must go: the source folder became a file.
// Each copy below it becomes its file's version, and the folder's deletion is recorded.
TEST_F(FileClonerTest, AFolderInTheTargetsPlaceGivesWayAndItsCopiesStayAsVersions) {
  const std::string source = Source("a.txt", "new");
  WriteFile(TargetOf(source) + "/inside", "kept");
  WriteFile(TargetOf(source) + "/deeper/inner", "kept too");
  EXPECT_EQ(Clone(source).status, CloneStatus::Written);
  EXPECT_EQ(state.Snapshot().cloneCount, 1);
  EXPECT_FALSE(Marked(source));
  EXPECT_EQ(ReadFile(TargetOf(source)), "new");
  EXPECT_THAT(NamesIn(storage + folder.path()), ElementsAre("a.txt"));  // no partial copy is left
  const std::string versions = storage + "/.replivo-versions" + source;
  const auto onlyVersion = [](const std::string& fileFolder) {
    const std::vector<std::string> names = NamesIn(fileFolder);
    return names.size() == 1 && names[0].starts_with("replaced ") ? ReadFile(fileFolder + "/" + names[0]) : "";
  };
  EXPECT_EQ(onlyVersion(versions + "/inside"), "kept");
  EXPECT_EQ(onlyVersion(versions + "/deeper/inner"), "kept too");
  const std::string record = ReadFile(storage + "/.replivo-versions" + folder.path() + "/.replivo-history");
  EXPECT_THAT(record, ::testing::HasSubstr(" deleted a.txt\n"));
}

TEST_F(FileClonerTest, ALinkInsideTheStorageFolderDoesNotLeadTheCopyOutside) {
  const std::string source = Source("src/a.txt", "secret");
  std::filesystem::create_directory(folder / "outside");
  // storage/<first folder of the source> leads to a folder outside the storage folder.
  std::filesystem::create_directory_symlink(folder / "outside", storage + "/" + SplitPath(source)[1]);

  EXPECT_EQ(Clone(source).status, CloneStatus::Failed);
  EXPECT_THAT(NamesIn(folder / "outside"), IsEmpty());
}

TEST_F(FileClonerTest, DotsInTheSourcePathAreResolvedInsideTheStorageFolder) {
  const std::string source = Source("src/a.txt", "x");
  std::filesystem::create_directory(folder / "src/sub");
  EXPECT_EQ(Clone(folder / "src/sub/../a.txt").status, CloneStatus::Written);
  EXPECT_EQ(ReadFile(TargetOf(source)), "x");
}

// The folders of a copy stand for its source's folders, the ones above the watched folder
// too: a private home folder's copies are no more readable than the home folder is.
TEST_F(FileClonerTest, TheCopysFoldersAreNoWiderThanTheSourceFoldersTheyStandFor) {
  const std::string source = Source("home/ann/docs/a.txt", "x");
  const std::vector<std::pair<std::string, unsigned>> modes = {{"home", 0755}, {"home/ann", 0700}, {"home/ann/docs", 0750}};
  for (const auto& [name, mode] : modes) chmod((folder / name).c_str(), mode);
  ASSERT_EQ(Clone(source).status, CloneStatus::Written);
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  EXPECT_EQ(modeOf(TargetOf(folder.path())), 0700u) << "the test's own folder is private";
  for (const auto& [name, mode] : modes) EXPECT_EQ(modeOf(TargetOf(folder / name)), mode) << name;
}

TEST_F(FileClonerTest, ClosingBeforeTheCopySkipsIt) {
  const std::string source = Source("a.txt", "x");
  state.Closing = true;
  EXPECT_EQ(Clone(source).status, CloneStatus::Skipped);
  EXPECT_THAT(sink.events, IsEmpty());
  EXPECT_THAT(CopiesIn(storage), IsEmpty());
}

TEST_F(FileClonerTest, ClosingDuringTheCopyLetsItFinishUncounted) {
  const std::string source = Source("src/a.txt", "x");
  sink.onLog = [this](const std::string&) { state.Closing = true; };  // at "Creating directory"
  EXPECT_EQ(Clone(source).status, CloneStatus::Skipped);
  EXPECT_EQ(ReadFile(TargetOf(source)), "x");
  EXPECT_EQ(sink.events.size(), 1u);  // no progress step, no error line
  EXPECT_EQ(state.Snapshot().cloneCount, 0);
  EXPECT_EQ(state.Snapshot().cloneSize, 0);
  EXPECT_EQ(state.Snapshot().currentFile, "");
}

TEST_F(FileClonerTest, ACopyAfterTheQueueWasClearedDrivesTheQueueSizeBelowZero) {
  const std::string source = Source("a.txt", "12345");
  state.Enqueue(source, 5, sink);
  state.ClearQueue();
  EXPECT_EQ(Clone(source).status, CloneStatus::Written);
  EXPECT_EQ(state.Snapshot().queueSize, -5);
  state.DropHead(source);
  EXPECT_EQ(state.QueueCount(), 0u);
  EXPECT_EQ(state.Snapshot().queueSize, -5);
}

// Where the storage folder leads back to the source (here a second name of the very file
// stands where its copy goes), nothing is written: the file stays as it is, marked, and the
// log says why.
TEST_F(FileClonerTest, ACopyThatWouldReplaceTheFileItselfIsNotMade) {
  const std::string source = Source("src/a.txt", "the one and only");
  std::filesystem::create_directories(std::filesystem::path(TargetOf(source)).parent_path());
  std::filesystem::create_hard_link(source, TargetOf(source));
  state.SetCounters(16, 0, 0);

  EXPECT_EQ(Clone(source).status, CloneStatus::Refused);
  EXPECT_THAT(sink.events, ElementsAre("Not copied, the copy would replace the file itself: " + source));
  EXPECT_EQ(ReadFile(source), "the one and only");
  EXPECT_EQ(std::filesystem::hard_link_count(source), 2u);
  EXPECT_THAT(NamesIn(std::filesystem::path(TargetOf(source)).parent_path()), ElementsAre("a.txt"));
  EXPECT_TRUE(Marked(source));
  const EngineSnapshot figures = state.Snapshot();
  EXPECT_EQ(figures.cloneCount, 0);
  EXPECT_EQ(figures.queueSize, 16);
}

// The half-read copy must not replace the good one, and the file must stay marked and ask
// to be queued again, unless it is gone by then.
TEST_F(FileClonerTest, AFileReplacedDuringItsCopyKeepsTheOlderCopyAndItsMark) {
  const std::string source = folder / "busy.txt";
  const ReplacedDuringCopy busy(source, storage + folder.path());
  const std::string changedLine = "File changed while it was copied, the older copy is kept: " + source;
  WriteFile(TargetOf(source), "the good copy");
  state.SetCounters(10, 0, 0);
  sink.onLog = [&](const std::string& line) {
    if (line == changedLine) busy.PutBack();
  };

  const CloneResult result = Clone(source);
  EXPECT_EQ(result.status, CloneStatus::ChangedWhileCopying);
  EXPECT_TRUE(result.queueAgain);
  EXPECT_THAT(sink.events, ElementsAre(changedLine));
  EXPECT_EQ(ReadFile(TargetOf(source)), "the good copy");
  EXPECT_TRUE(Marked(source));
  const EngineSnapshot figures = state.Snapshot();
  EXPECT_EQ(figures.cloneCount, 0);
  EXPECT_EQ(figures.queueSize, 10);
  EXPECT_EQ(figures.currentFile, "");

  // Gone after the change: there is nothing more to copy.
  sink.onLog = nullptr;
  sink.events.clear();
  const CloneResult gone = Clone(source);
  EXPECT_EQ(gone.status, CloneStatus::ChangedWhileCopying);
  EXPECT_FALSE(gone.queueAgain);
  EXPECT_THAT(sink.events, ElementsAre(changedLine));
  EXPECT_EQ(ReadFile(TargetOf(source)), "the good copy");
}

// A storage drive of 8 MiB of its own, filled to the brim.
class FileClonerFullDriveTest : public FileClonerTest {
 protected:
  static constexpr std::size_t kMiB = 1024 * 1024;

  void SetUp() override {
    if (!drive.Mount("tmpfs", storage, "tmpfs", 0, "size=8m")) GTEST_SKIP() << "cannot mount a tmpfs: " << drive.Error();
  }
  // A version of the copy at storage/relative, made so many minutes before the others.
  std::string Version(const std::string& relative, int minute, std::size_t size) {
    const std::int64_t madeNs = 1'700'000'000'000'000'000 + minute * 60'000'000'000ll;
    const std::string path = storage + "/.replivo-versions/" + relative + "/" + platform::VersionFileName(madeNs, "v.bin");
    WriteFile(path, std::string(size, 'v'));
    return path;
  }

  replivo::testing::ScopedMount drive;
};

TEST_F(FileClonerFullDriveTest, ACopyThatFindsTheDriveFullGetsRoomFromTheOldestVersions) {
  // 2.5 MiB of copies and 5 MiB of versions leave 0.5 MiB free: a copy of 2 MiB needs
  // them and the 0.8 MiB the drive keeps free, 2.3 MiB more, which the three oldest give.
  const std::string other = storage + "/other.bin";
  WriteFile(other, std::string(5 * kMiB / 2, 'c'));
  std::vector<std::string> versions;
  for (int minute : {3, 1, 4, 2, 5}) versions.push_back(Version("v" + std::to_string(minute) + ".bin", minute, kMiB));
  const std::string source = Source("src/big.bin", std::string(2 * kMiB, 'n'));

  EXPECT_EQ(Clone(source).status, CloneStatus::Written);

  EXPECT_EQ(ReadFile(TargetOf(source)), std::string(2 * kMiB, 'n'));
  EXPECT_FALSE(Exists(versions[1]));
  EXPECT_FALSE(Exists(versions[3]));
  EXPECT_FALSE(Exists(versions[0]));
  EXPECT_TRUE(Exists(versions[2]));
  EXPECT_TRUE(Exists(versions[4]));
  EXPECT_TRUE(Exists(other));
  EXPECT_EQ(std::count_if(sink.events.begin(), sink.events.end(),
                          [](const std::string& line) { return line.starts_with("Earlier versions removed"); }),
            1);
  EXPECT_FALSE(Marked(source));
}

// Not the file's failure: it waits for room, and the run with it; no "Error copying" line.
TEST_F(FileClonerFullDriveTest, WhenVersionsCannotMakeRoomTheCopyWaitsForRoom) {
  const std::string other = storage + "/other.bin";
  WriteFile(other, std::string(7 * kMiB, 'c'));
  const std::string version = Version("v.bin", 1, kMiB / 4);
  const std::string source = Source("src/big.bin", std::string(2 * kMiB, 'n'));

  EXPECT_EQ(Clone(source).status, CloneStatus::StorageFull);

  EXPECT_FALSE(Exists(TargetOf(source)));
  EXPECT_FALSE(Exists(version));
  EXPECT_TRUE(Exists(other));
  EXPECT_EQ(std::count_if(sink.events.begin(), sink.events.end(),
                          [](const std::string& line) { return line.starts_with("Error copying"); }),
            0);
  EXPECT_TRUE(Marked(source));
  const std::optional<DriveFullMet> full = state.Room.TakeFull();
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->neededBytes, 2 * kMiB);
  EXPECT_FALSE(full->sparedRecent);
  EXPECT_THAT(state.Room.TakeGaveWay(), ElementsAre(::testing::StartsWith("Earlier versions removed to make room: 1 ")));
}

TEST_F(FileClonerFullDriveTest, TheLastDaysVersionsStayAndTheWaitSaysSo) {
  WriteFile(storage + "/other.bin", std::string(5 * kMiB, 'c'));
  const std::int64_t hourAgo = platform::WallClockNowNs() - 3'600'000'000'000;
  const std::string recent =
      storage + "/.replivo-versions/r.bin/" + platform::VersionFileName(hourAgo, "r.bin");
  WriteFile(recent, std::string(2 * kMiB, 'v'));
  const std::string source = Source("src/big.bin", std::string(2 * kMiB, 'n'));

  EXPECT_EQ(Clone(source).status, CloneStatus::StorageFull);

  EXPECT_TRUE(Exists(recent));
  const std::optional<DriveFullMet> full = state.Room.TakeFull();
  ASSERT_TRUE(full.has_value());
  EXPECT_TRUE(full->sparedRecent);
  EXPECT_TRUE(state.Room.TakeGaveWay().empty());
}

// A drive full of current copies would otherwise have every later copy of the run read the
// whole versions folder again, for nothing.
TEST_F(FileClonerFullDriveTest, OnceVersionsCouldNotMakeRoomTheRunLooksNoMore) {
  WriteFile(storage + "/other.bin", std::string(7 * kMiB, 'c'));
  const std::string first = Source("src/first.bin", std::string(2 * kMiB, 'n'));
  EXPECT_EQ(Clone(first).status, CloneStatus::StorageFull);
  const std::string version = Version("v.bin", 1, kMiB / 4);
  const std::string second = Source("src/second.bin", std::string(2 * kMiB, 'n'));
  EXPECT_EQ(Clone(second).status, CloneStatus::StorageFull);
  EXPECT_TRUE(Exists(version));
}

}  // namespace
}  // namespace replivo
