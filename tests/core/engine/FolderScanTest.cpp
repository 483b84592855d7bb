#include "engine/FolderScan.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/CloneIndex.h"
#include "engine/StorageCatalog.h"
#include "platform/FileSystem.h"
#include "platform/common/HistoryRecord.h"
#include "support/RecordingSink.h"
#include "support/StorageLayout.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;
using testing::Exists;
using testing::ReadFile;
using testing::RecordingSink;
using testing::TempFolder;
using testing::WriteFile;

class FolderScanTest : public ::testing::Test {
 protected:
  FolderScanTest() : index(folder / "clone-index.db", [this](const std::string& line) { sink.Log(line); }) {
    options.Set({.storageFolder = storage, .resetMark = true, .changedOnly = false});
  }

  // The user's files, hidden folders among them, and the storage folder with a copy, all
  // below the watched folder. Returns the files a scan of everything must queue.
  std::vector<std::string> MakeTree() {
    WriteFile(watched + "/a.txt", "a");
    WriteFile(watched + "/b.txt", "bb");
    WriteFile(watched + "/.profile", "p");
    WriteFile(watched + "/sub/c.txt", "ccc");
    WriteFile(watched + "/sub/deeper/d.txt", "dddd");
    std::filesystem::create_directories(watched + "/empty");
    WriteFile(watched + "/.cache/h.txt", "hidden");
    WriteFile(watched + "/sub/.git/config", "hidden");
    WriteFile(storage + watched + "/a.txt", "a copy");
    return {watched + "/a.txt",     watched + "/b.txt",           watched + "/.profile",       watched + "/sub/c.txt",
            watched + "/sub/deeper/d.txt", watched + "/.cache/h.txt", watched + "/sub/.git/config"};
  }
  static constexpr std::int64_t kTreeSize = 1 + 2 + 1 + 3 + 4 + 6 + 6;

  // Steps the scan to its end; the bound only keeps a faulty scan from going on for ever.
  static ScanStep ScanToTheEnd(FolderScan& scan, std::size_t budget = 1000) {
    ScanStep step = ScanStep::More;
    for (int steps = 0; step == ScanStep::More && steps < 1000; ++steps) step = scan.Step(budget);
    return step;
  }
  ScanStep ScanFolders(const std::vector<std::string>& folders) {
    state.AssignScanFolders(folders);
    FolderScan scan(state, index, options, sink);
    return ScanToTheEnd(scan);
  }
  // A copy in the mirror, of a time long before the scan.
  void PutCopy(const std::string& source) {
    WriteFile(storage + source, "the copy of " + source);
    testing::SetModified(storage + source, testing::Minutes(0));
  }
  std::string RecordOf(const std::string& sourceFolder) const {
    return storage + "/.replivo-versions" + sourceFolder + "/.replivo-history";
  }
  // The deletions in the history record of the source folder.
  std::vector<platform::HistoryEntry> DeletionsIn(const std::string& sourceFolder) const {
    if (!Exists(RecordOf(sourceFolder))) return {};
    std::vector<platform::HistoryEntry> deleted = platform::ParseHistory(ReadFile(RecordOf(sourceFolder)));
    std::erase_if(deleted, [](const platform::HistoryEntry& entry) { return entry.event != platform::HistoryEvent::Deleted; });
    return deleted;
  }
  static std::vector<std::string> NamesOf(const std::vector<platform::HistoryEntry>& entries) {
    std::vector<std::string> names;
    for (const platform::HistoryEntry& entry : entries) names.push_back(entry.name);
    return names;
  }

  TempFolder folder;
  std::string watched = folder / "watched";
  std::string storage = watched + "/storage";
  RecordingSink sink;
  CloneIndex index;
  EngineState state;
  SharedCloneOptions options;
};

TEST_F(FolderScanTest, AnyBudgetQueuesTheSameFilesAndAStepReadsNoMoreThanItsBudget) {
  const std::vector<std::string> expected = MakeTree();
  for (const std::size_t budget : {1u, 2u, 1000u}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    EngineState scanned;
    scanned.AddScanFolder(watched);
    FolderScan scan(scanned, index, options, sink);
    ScanStep step = ScanStep::More;
    for (int steps = 0; step == ScanStep::More && steps < 1000; ++steps) {
      const std::size_t before = scanned.QueueCount();
      step = scan.Step(budget);
      EXPECT_LE(scanned.QueueCount() - before, budget);
    }
    EXPECT_EQ(step, ScanStep::Done);
    EXPECT_THAT(scanned.QueuedPaths(), UnorderedElementsAreArray(expected));
    EXPECT_EQ(scanned.Snapshot().queueSize, kTreeSize);
    EXPECT_TRUE(scanned.ScanListEmpty());
  }
  EXPECT_THAT(sink.events, IsEmpty());
}

// What the exclusions keep out is never queued, and an excluded folder is not entered (its
// files are not even read), whether the scan starts at the listed folder or at a folder a
// change report put on the list below an excluded one.
TEST_F(FolderScanTest, TheExclusionsKeepFilesAndFoldersOutOfTheQueue) {
  WriteFile(watched + "/keep.txt", "k");
  WriteFile(watched + "/draft.part", "p");
  WriteFile(watched + "/important.part", "i");
  WriteFile(watched + "/build/out.o", "o");
  WriteFile(watched + "/build/deep/more.o", "o");
  WriteFile(watched + "/src/build/notes.txt", "n");  // "/build/" is anchored at the top
  WriteFile(watched + "/.git/config", "c");
  WriteFile(watched + "/tagged/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
  WriteFile(watched + "/tagged/blob", "b");
  const std::vector<std::string> lines = {"CACHEDIR.TAG", "*.part", "!important.part", "/build/"};
  CloneOptions withExclusions = options.Get();
  withExclusions.exclusions = std::make_shared<const FolderExclusions>(
      std::make_shared<const ExclusionRules>(lines), std::vector<std::string>{watched});
  options.Set(withExclusions);

  ASSERT_EQ(ScanFolders({watched}), ScanStep::Done);
  std::vector<std::string> queued = state.QueuedPaths();
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<std::string>{watched + "/.git/config", watched + "/important.part",
                                              watched + "/keep.txt", watched + "/src/build/notes.txt"}));

  state.ClearQueue();
  ASSERT_EQ(ScanFolders({watched + "/build/deep"}), ScanStep::Done);
  EXPECT_EQ(state.QueueCount(), 0u);
}

TEST_F(FolderScanTest, AFoldersFilesAreQueuedBeforeAnythingInItsSubfolders) {
  // Enough of both that the system lists some subfolder before some file.
  std::vector<std::string> topFiles;
  for (int i = 0; i < 10; ++i) {
    topFiles.push_back(watched + "/f" + std::to_string(i) + ".txt");
    WriteFile(topFiles.back(), "f");
  }
  for (int i = 0; i < 3; ++i) WriteFile(watched + "/s" + std::to_string(i) + "/inner.txt", "s");

  state.AddScanFolder(watched);
  FolderScan scan(state, index, options, sink);
  std::vector<std::string> order;  // as the files came into the queue, one entry a step
  ScanStep step = ScanStep::More;
  for (int steps = 0; step == ScanStep::More && steps < 1000; ++steps) {
    step = scan.Step(1);
    for (const std::string& path : state.QueuedPaths()) {
      if (std::find(order.begin(), order.end(), path) == order.end()) order.push_back(path);
    }
  }
  ASSERT_EQ(step, ScanStep::Done);
  ASSERT_EQ(order.size(), 13u);
  EXPECT_THAT(std::vector<std::string>(order.begin(), order.begin() + 10), UnorderedElementsAreArray(topFiles));
}

// The storage folder's copies would be queued and copied into the storage folder again,
// one level deeper at every scan.
TEST_F(FolderScanTest, TheStorageFolderIsPassedOverHoweverItsPathIsSpelled) {
  const std::vector<std::string> expected = MakeTree();
  std::filesystem::create_directory_symlink(storage, folder / "link to storage");
  const std::vector<std::pair<const char*, std::string>> spellings = {
      {"as found in the walk", storage},
      {"with a trailing slash", storage + "/"},
      {"with a doubled slash", folder / "watched//storage"},
      {"with a dot folder", watched + "/./storage"},
      {"through a link", folder / "link to storage"},
  };
  for (const auto& [name, spelling] : spellings) {
    SCOPED_TRACE(name);
    options.Set({.storageFolder = spelling, .changedOnly = false});
    state.ClearQueue();
    EXPECT_EQ(ScanFolders({watched}), ScanStep::Done);
    EXPECT_THAT(state.QueuedPaths(), UnorderedElementsAreArray(expected));
  }
}

TEST_F(FolderScanTest, AListedFolderInsideTheStorageFolderIsNotWalked) {
  MakeTree();
  std::filesystem::create_directory_symlink(storage, folder / "link to storage");
  const std::vector<std::pair<const char*, std::string>> listings = {
      {"the storage folder", storage},
      {"a folder inside it", storage + folder.path()},
      {"the storage folder with a doubled slash", folder / "watched//storage"},
      {"the storage folder through a link", folder / "link to storage"},
  };
  for (const auto& [name, listed] : listings) {
    SCOPED_TRACE(name);
    state.ClearQueue();
    EXPECT_EQ(ScanFolders({listed}), ScanStep::Done);
    EXPECT_THAT(state.QueuedPaths(), IsEmpty());
    EXPECT_TRUE(state.ScanListEmpty());
  }
}

// The program's own files would be copied at each save, which writes them again.
TEST_F(FolderScanTest, TheDataFolderIsPassedOverWhetherFoundInTheWalkOrListed) {
  const std::vector<std::string> userFiles = MakeTree();
  const std::string dataFolder = watched + "/sub/replivo-data";
  WriteFile(dataFolder + "/queue.dat", "/w/a.txt\r\n");
  WriteFile(dataFolder + "/clone-index.db", "index");
  for (const std::string& listed : {watched, dataFolder, dataFolder + "/"}) {
    SCOPED_TRACE(listed);
    state.ClearQueue();
    state.AssignScanFolders({listed});
    FolderScan scan(state, index, options, sink, dataFolder);
    EXPECT_EQ(ScanToTheEnd(scan), ScanStep::Done);
    if (listed == watched) {
      EXPECT_THAT(state.QueuedPaths(), UnorderedElementsAreArray(userFiles));
    } else {
      EXPECT_THAT(state.QueuedPaths(), IsEmpty());
    }
  }
}

TEST_F(FolderScanTest, WhenAskedOnlyFilesChangedSinceTheirCopyAreQueued) {
  const std::vector<std::string> all = MakeTree();
  const std::string copied = watched + "/a.txt";
  const std::string changedAfterItsCopy = watched + "/sub/c.txt";
  const StorageFolderId copiesThere = index.UseStorageFolder(storage).id;
  index.ClearMark(copiesThere, copied, *platform::StampOf(copied));
  index.ClearMark(copiesThere, changedAfterItsCopy, *platform::StampOf(changedAfterItsCopy));
  WriteFile(changedAfterItsCopy, "changed");

  std::vector<std::string> changed = all;
  changed.erase(std::find(changed.begin(), changed.end(), copied));
  for (const bool changedOnly : {true, false}) {
    SCOPED_TRACE(changedOnly ? "changed only" : "all files");
    options.Set({.storageFolder = storage, .changedOnly = changedOnly});
    state.ClearQueue();
    EXPECT_EQ(ScanFolders({watched}), ScanStep::Done);
    EXPECT_THAT(state.QueuedPaths(), UnorderedElementsAreArray(changedOnly ? changed : all));
  }
}

// Files read before the stop are queued; the folder in hand leaves the list, unfinished,
// so that a stopped scan is not taken up again where it was cut off; the others stay.
TEST_F(FolderScanTest, AStopLeavesTheRestOfTheFolderInHandAndKeepsTheOtherListedFolders) {
  MakeTree();
  const std::string other = folder / "other";
  WriteFile(other + "/o.txt", "o");
  for (std::atomic<bool> EngineState::*flag : {&EngineState::StopScan, &EngineState::Closing}) {
    SCOPED_TRACE(flag == &EngineState::StopScan ? "stop" : "closing");
    state.ClearQueue();
    state.AssignScanFolders({watched, other});
    FolderScan scan(state, index, options, sink);
    for (int steps = 0; state.QueueCount() == 0 && steps < 100; ++steps) ASSERT_EQ(scan.Step(1), ScanStep::More);
    ASSERT_EQ(state.QueueCount(), 1u);

    state.*flag = true;
    EXPECT_EQ(scan.Step(1000), ScanStep::Stopped);
    EXPECT_EQ(state.QueueCount(), 1u);
    EXPECT_EQ(state.FirstScanFolder(), other);

    state.*flag = false;
    FolderScan next(state, index, options, sink);
    EXPECT_EQ(ScanToTheEnd(next), ScanStep::Done);
    EXPECT_EQ(state.QueueCount(), 2u);
    EXPECT_THAT(state.QueuedPaths(), Contains(other + "/o.txt"));
  }
}

TEST_F(FolderScanTest, AnEmptyScanListIsDoneAtOnceAndAnEmptyFolderLineIsPassedOver) {
  FolderScan idle(state, index, options, sink);
  EXPECT_EQ(idle.Step(1), ScanStep::Done);

  // Taken as a path, the empty line would name the root folder: the whole system.
  const std::vector<std::string> expected = MakeTree();
  EXPECT_EQ(ScanFolders({"", watched, ""}), ScanStep::Done);
  EXPECT_THAT(state.QueuedPaths(), UnorderedElementsAreArray(expected));
  EXPECT_TRUE(state.ScanListEmpty());
}

// Deleted or moved away while nothing watched (the program was not running, or the watch
// was off): the mirror still holds it, the scan records it gone, once.
TEST_F(FolderScanTest, WhatTheMirrorHoldsAndTheFolderNoLongerHasIsRecordedDeletedOnce) {
  MakeTree();
  PutCopy(watched + "/gone.txt");
  PutCopy(watched + "/gone folder/inside.txt");
  PutCopy(watched + "/sub/gone below.txt");
  PutCopy(watched + "/.replivo-part-0a1b2c");
  // A folder found empty may be the mount point of a drive that is not there: left alone.
  std::filesystem::create_directories(watched + "/emptied");
  PutCopy(watched + "/emptied/e.txt");

  const std::int64_t before = platform::HistoryNowNs();
  EXPECT_EQ(ScanFolders({watched}), ScanStep::Done);
  const std::int64_t after = platform::HistoryNowNs();

  const std::vector<platform::HistoryEntry> top = DeletionsIn(watched);
  EXPECT_THAT(NamesOf(top), UnorderedElementsAre("gone.txt", "gone folder"));
  EXPECT_THAT(NamesOf(DeletionsIn(watched + "/sub")), ElementsAre("gone below.txt"));
  EXPECT_FALSE(Exists(RecordOf(watched + "/emptied")));
  for (const platform::HistoryEntry& entry : top) {
    EXPECT_GE(entry.atNs, before);
    EXPECT_LE(entry.atNs, after);
  }
  // The catalog reads them as the storage folder's history: gone, with what the folder held.
  const StorageCatalog catalog(storage);
  for (const std::string& gone : {watched + "/gone.txt", watched + "/gone folder/inside.txt", watched + "/sub/gone below.txt"}) {
    const std::optional<StoredFile> file = catalog.FindFile(gone);
    ASSERT_TRUE(file) << gone;
    EXPECT_TRUE(file->DeletedAtNs()) << gone;
  }
  EXPECT_FALSE(catalog.FindFile(watched + "/a.txt")->DeletedAtNs());
  EXPECT_FALSE(catalog.FindFile(watched + "/emptied/e.txt")->DeletedAtNs());

  // Recorded already: the next scan adds nothing.
  const std::string record = ReadFile(RecordOf(watched));
  const std::string below = ReadFile(RecordOf(watched + "/sub"));
  EXPECT_EQ(ScanFolders({watched}), ScanStep::Done);
  EXPECT_EQ(ReadFile(RecordOf(watched)), record);
  EXPECT_EQ(ReadFile(RecordOf(watched + "/sub")), below);
  EXPECT_THAT(sink.events, IsEmpty());
}

// A storage folder the copies must not go to (they would replace their sources) is not
// written to by the scan either.
TEST_F(FolderScanTest, NothingIsRecordedInAStorageFolderThatIsNotToBeWritten) {
  MakeTree();
  PutCopy(watched + "/gone.txt");
  options.Set({.storageFolder = storage, .changedOnly = false, .storageRefusal = "Its copies would replace their sources."});
  EXPECT_EQ(ScanFolders({watched}), ScanStep::Done);
  EXPECT_FALSE(Exists(RecordOf(watched)));
}

// Folders nested below the longest path the system takes; made and removed through
// descriptors, since no path names the deepest of them.
class DeepFolders {
 public:
  DeepFolders(const std::string& base, const std::string& name, int depth) : name_(name) {
    descriptors_.push_back(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < depth; ++level) {
      mkdirat(descriptors_.back(), name.c_str(), 0700);
      descriptors_.push_back(openat(descriptors_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (descriptors_.back() < 0) throw std::runtime_error("cannot make the deep folders");
  }
  ~DeepFolders() {
    for (std::size_t level = descriptors_.size() - 1; level > 0; --level) {
      close(descriptors_[level]);
      unlinkat(descriptors_[level - 1], name_.c_str(), AT_REMOVEDIR);
    }
    close(descriptors_[0]);
  }

 private:
  std::string name_;
  std::vector<int> descriptors_;
};

// Nothing below such a folder can be read or copied: the user must learn that it is not
// backed up, and the scan must go on with the rest.
TEST_F(FolderScanTest, AFolderWhosePathIsTooLongIsLoggedAndTheScanGoesOn) {
  const std::string name(200, 'n');
  WriteFile(watched + "/near.txt", "n");
  const DeepFolders deep(watched, name, 25);
  std::string tooLong = watched + "/";
  while (tooLong.size() < PATH_MAX) tooLong += name + "/";

  EXPECT_EQ(ScanFolders({watched}), ScanStep::Done);
  EXPECT_THAT(sink.events, ElementsAre("Not scanned, the path is too long: " + tooLong));
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(watched + "/near.txt"));

  // Listed itself, it is logged the same way.
  sink.events.clear();
  EXPECT_EQ(ScanFolders({tooLong}), ScanStep::Done);
  EXPECT_THAT(sink.events, ElementsAre("Not scanned, the path is too long: " + tooLong));
}

}  // namespace
}  // namespace replivo
