// The change watcher on ReadDirectoryChangesW, with real folders and files. Reports come
// from the watcher's thread: a test waits for the report it expects (or a later sentinel),
// with a patience that only bounds a failing test.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ArchiveAttribute.h"
#include "platform/ChangeWatcher.h"
#include "platform/FileSystem.h"
#include "platform/win/WinText.h"
#include "support/TempFolder.h"
#include "support/WatcherFixture.h"
#include "support/Wine.h"

namespace replivo::platform {
namespace {

using replivo::testing::Change;
using replivo::testing::Describe;
using replivo::testing::kEveryKind;
using replivo::testing::TempFolder;
using replivo::testing::WatcherFixture;
using replivo::testing::WriteFile;
using Type = WatchReport::Type;

void Rename(const std::string& from, const std::string& to) {
  ASSERT_NE(MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0), 0) << from << " -> " << to;
}

void MakeFolder(const std::string& path) { ASSERT_NE(CreateDirectoryW(Wide(path).c_str(), nullptr), 0) << path; }

class WinChangeWatcherTest : public WatcherFixture {
 protected:
  WinChangeWatcherTest() : WatcherFixture(std::chrono::seconds(10)) {}

  // Paths as Windows spells them, as the watcher joins its folder and the names it gets.
  std::string In(const std::string& name) const { return root_.path() + "\\" + name; }

  void CreateSentinel() { CreateSentinelIn(root_.path(), "\\"); }

  // The owner's set-up ends the running watch and starts one for the same folder, as a
  // show of the window did.
  void StartAgain() {
    watcher_.reset();
    reports_.clear();
    Start({root_.path()});
  }

  // Folders one, two and three levels below the watched folder.
  std::vector<std::string> MakeChain() {
    const std::vector<std::string> chain = {In("one"), In("one\\two"), In("one\\two\\three")};
    for (const std::string& folder : chain) MakeFolder(folder);
    return chain;
  }

  // Makes a file at each depth of the chain; says at which depths its creation went
  // unreported.
  std::string UnreportedDepths(const std::vector<std::string>& chain) {
    std::string unreported;
    for (std::size_t depth = 1; depth <= chain.size(); ++depth) {
      const std::string file = chain[depth - 1] + "\\new.txt";
      WriteFile(file, "x");
      if (!WaitFor(Change(neCreate, file))) unreported += " " + std::to_string(depth);
    }
    return unreported;
  }
};

TEST_F(WinChangeWatcherTest, ReportsTheLifeOfAFileAndAFolder) {
  Start({root_.path()});
  WriteFile(In("file.txt"), "contents");
  Rename(In("file.txt"), In("renamed.txt"));
  ASSERT_NE(DeleteFileW(Wide(In("renamed.txt")).c_str()), 0);
  ExpectInOrder({Change(neCreate, In("file.txt")), Change(neUpdateItem, In("file.txt")),
                 Change(neRenameItem, In("file.txt"), In("renamed.txt")), Change(neDelete, In("renamed.txt"))});

  // A folder is told from a file by a look at its path, and a deleted one by having been
  // seen as a folder: each step waits for its report, so that the path is still there to
  // be looked at.
  MakeFolder(In("folder"));
  ASSERT_TRUE(WaitFor(Change(neMkDir, In("folder")))) << Describe(reports_);
  Rename(In("folder"), In("moved"));
  ASSERT_TRUE(WaitFor(Change(neRenameFolder, In("folder"), In("moved")))) << Describe(reports_);
  ASSERT_NE(RemoveDirectoryW(Wide(In("moved")).c_str()), 0);
  ASSERT_TRUE(WaitFor(Change(neRmDir, In("moved")))) << Describe(reports_);
}

TEST_F(WinChangeWatcherTest, KindsOutsideTheEventSetAreNotReported) {
  WriteFile(In("edited.txt"), "before");
  Start({root_.path()}, TShellNotifyEvents{neCreate});
  WriteFile(In("edited.txt"), "after, longer");
  MakeFolder(In("folder"));
  CreateSentinel();
  for (const WatchReport& report : reports_) EXPECT_EQ(report.kind, neCreate) << Describe({report});
}

TEST_F(WinChangeWatcherTest, ChangesInFoldersOnlyReportAnEditAsItsFoldersUpdate) {
  WriteFile(In("edited.txt"), "before");
  Start({root_.path()}, TShellNotifyEvents{neCreate, neUpdateDir, neRenameFolder});
  WriteFile(In("edited.txt"), "after, longer");
  Rename(In("edited.txt"), In("renamed.txt"));
  ExpectInOrder({Change(neUpdateDir, root_.path()), Change(neUpdateDir, root_.path())});
  CreateSentinel();
  for (const WatchReport& report : reports_) {
    EXPECT_TRUE(report.kind == neUpdateDir || report.kind == neCreate) << Describe({report});
  }
}

TEST_F(WinChangeWatcherTest, WritesToAFileAreCoalesced) {
  Start({root_.path()}, {neUpdateItem, neCreate});
  const std::string file = In("busy");
  const auto begin = std::chrono::steady_clock::now();
  {
    UniqueHandle out(CreateFileW(Wide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(out);
    for (int write = 0; write < 2000; ++write) {
      DWORD written = 0;
      ASSERT_NE(::WriteFile(out.get(), "x", 1, &written, nullptr), 0);
      FlushFileBuffers(out.get());
    }
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin).count();
  CreateSentinel();
  const auto updates = std::count(reports_.begin(), reports_.end(), Change(neUpdateItem, file));
  // The first write, at most one more per second of writing, and the one held back.
  EXPECT_GE(updates, 1);
  EXPECT_LE(updates, 2 + seconds);
}

TEST_F(WinChangeWatcherTest, AHeldBackWriteIsReportedOnceItsSecondIsOver) {
  Start({root_.path()}, {neUpdateItem});
  const std::string file = In("open-file");
  UniqueHandle out(CreateFileW(Wide(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(out);
  DWORD written = 0;
  ASSERT_NE(::WriteFile(out.get(), "a", 1, &written, nullptr), 0);
  ASSERT_TRUE(WaitFor(Change(neUpdateItem, file))) << Describe(reports_);
  // Held back, as it comes within a second of the first; reported once the second is over,
  // with the file still open: Windows tells of no closing.
  ASSERT_NE(::WriteFile(out.get(), "b", 1, &written, nullptr), 0);
  EXPECT_TRUE(WaitFor([&](const WatchReport&) {
    return std::count(reports_.begin(), reports_.end(), Change(neUpdateItem, file)) == 2;
  })) << Describe(reports_);
}

// The program copies a file and then clears its archive attribute, which Windows (and Wine)
// reports as a modification: that report is the program's own and is dropped; what anyone
// else does to the file is reported as ever.
class WinArchiveClearWatchTest : public WinChangeWatcherTest {
 protected:
  // A copy of the file as it is, and the clear that follows it.
  void CopyAndClear(const std::string& file) {
    const std::optional<FileStamp> copied = StampOf(file);
    ASSERT_TRUE(copied.has_value()) << file;
    ASSERT_EQ(ClearArchiveAttributeIfUnchanged(file, *copied), "") << file;
  }
  std::ptrdiff_t ReportsOf(const std::string& file) const {
    return std::count_if(reports_.begin(), reports_.end(),
                         [&](const WatchReport& report) { return report.path1 == file; });
  }
  bool WaitForReportsOf(const std::string& file, std::ptrdiff_t count) {
    return WaitFor([&](const WatchReport&) { return ReportsOf(file) >= count; });
  }
  // A watched file saved and reported: a copy within the second after is held back with
  // whatever more the save itself made.
  std::string SavedAndReported(const std::string& name) {
    const std::string file = In(name);
    WriteFile(file, "before the watch");
    Start({root_.path()});
    WriteFile(file, "saved");
    EXPECT_TRUE(WaitForReportsOf(file, 1)) << Describe(reports_);
    return file;
  }
};

TEST_F(WinArchiveClearWatchTest, TheProgramsClearIsNoChangeButAWriteAfterItIs) {
  const std::string file = In("copied.txt");
  WriteFile(file, "before the watch");
  Start({root_.path()});
  CopyAndClear(file);
  CreateSentinel();
  EXPECT_EQ(ReportsOf(file), 0) << Describe(reports_);

  // An attribute changed by someone else is reported: the watcher does hear of attributes.
  ASSERT_NE(SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), 0);
  ASSERT_TRUE(WaitForReportsOf(file, 1)) << Describe(reports_);
  CopyAndClear(file);
  WriteFile(file, "written after the copy");
  EXPECT_TRUE(WaitForReportsOf(file, 2)) << Describe(reports_);
}

TEST_F(WinArchiveClearWatchTest, TheClearsReportHeldBackWithASecondsWritesIsDroppedWhenDue) {
  const std::string file = SavedAndReported("saved.txt");
  // Copied within the second of the save's report: the clear's report is held back with
  // the rest of the save's until that second is over, and is the clear's alone.
  CopyAndClear(file);
  // Longer than the second the held-back report waits for.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  CreateSentinel();
  EXPECT_EQ(ReportsOf(file), 1) << Describe(reports_);
}

TEST_F(WinArchiveClearWatchTest, AWriteHeldBackWithTheClearsReportIsReported) {
  const std::string file = SavedAndReported("busy.txt");
  CopyAndClear(file);
  // Written again at once: its report is held back in the same second as the clear's.
  WriteFile(file, "saved again, longer");
  EXPECT_TRUE(WaitForReportsOf(file, 2)) << Describe(reports_);
}

TEST_F(WinChangeWatcherTest, TheSkippedFolderIsLeftOutWhateverItsSpelling) {
  MakeFolder(In("Storage"));
  Start({root_.path()}, kEveryKind, {root_.path() + "/STORAGE/", root_.path() + "/Data"});
  WriteFile(In("Storage\\copy.txt"), "a copy");
  MakeFolder(In("Storage\\sub"));
  WriteFile(In("Storagex.txt"), "not inside it");
  CreateSentinel();
  for (const WatchReport& report : reports_) {
    EXPECT_EQ(report.path1.find("Storage\\"), std::string::npos) << Describe({report});
  }
  EXPECT_NE(std::find(reports_.begin(), reports_.end(), Change(neCreate, In("Storagex.txt"))), reports_.end());
}

TEST_F(WinChangeWatcherTest, EveryListedFolderIsWatchedAndAWrongListIsRefused) {
  TempFolder second;
  Start({root_.path(), second.path()});
  WriteFile(second.path() + "\\there.txt", "");
  ASSERT_TRUE(WaitFor(Change(neCreate, second.path() + "\\there.txt"))) << Describe(reports_);
  CreateSentinel();
  watcher_.reset();

  EXPECT_THROW(StartChangeWatcher({}, kEveryKind, [] {}), FileError);
  EXPECT_THROW(StartChangeWatcher({root_.path(), In("missing")}, kEveryKind, [] {}), FileError);
  WriteFile(In("a file"), "");
  EXPECT_THROW(StartChangeWatcher({In("a file")}, kEveryKind, [] {}), FileError);
}

TEST_F(WinChangeWatcherTest, AListedFolderRemovedIsReported) {
  if (replivo::testing::RunningUnderWine()) {
    GTEST_SKIP() << "Wine does not end the watch of a folder that is removed: this test is for real Windows";
  }
  TempFolder other;
  const std::string listed = other.path() + "\\listed";
  MakeFolder(listed);
  Start({listed, root_.path()});
  ASSERT_NE(RemoveDirectoryW(Wide(listed).c_str()), 0) << WindowsErrorText(GetLastError());
  ASSERT_TRUE(WaitFor(Change(neRmDir, listed))) << Describe(reports_);
  ASSERT_TRUE(WaitFor(replivo::testing::Gone(listed))) << Describe(reports_);
  // Its name is free again, and the other listed folder is still watched.
  MakeFolder(listed);
  CreateSentinel();
  // The folder made again under its name is looked for and watched, as a drive plugged in
  // again would be; its owner scans it for what was not reported.
  ASSERT_TRUE(WaitFor(replivo::testing::Back(listed))) << Describe(reports_);
  WriteFile(listed + "\\after.txt", "");
  ASSERT_TRUE(WaitFor(Change(neCreate, listed + "\\after.txt"))) << Describe(reports_);
}

// A watch started again is the same watch as the first: nothing of the first one (its
// handles, its buffers, its port) is left to stand in the second one's way.
TEST_F(WinChangeWatcherTest, AWatchStartedAgainReportsAtEveryDepthAsTheFirstDid) {
  Start({root_.path()});
  EXPECT_EQ(UnreportedDepths(MakeChain()), "") << "first watch, depths unreported\n" << Describe(reports_);
  std::filesystem::remove_all(std::filesystem::path(Wide(In("one"))));
  StartAgain();
  EXPECT_EQ(UnreportedDepths(MakeChain()), "") << "second watch, depths unreported\n" << Describe(reports_);
}

// Under Wine a subtree watch reports changes below the watched folder itself only in
// folders made after it began; a watch started again meets every folder made meanwhile as
// one that was there before, which is why changes deep down seemed to stop after the window
// had been shown.
TEST_F(WinChangeWatcherTest, ChangesInFoldersThatWereThereBeforeAreReported) {
  if (replivo::testing::RunningUnderWine()) {
    GTEST_SKIP() << "Wine reports nothing below folders that existed before the watch: this test is for real Windows";
  }
  const std::vector<std::string> chain = MakeChain();
  Start({root_.path()});
  EXPECT_EQ(UnreportedDepths(chain), "") << "made before the watch, depths unreported\n" << Describe(reports_);

  std::filesystem::remove_all(std::filesystem::path(Wide(In("one"))));
  const std::vector<std::string> madeWhileTheFirstRan = MakeChain();
  StartAgain();
  EXPECT_EQ(UnreportedDepths(madeWhileTheFirstRan), "")
      << "made while the first watch ran, depths unreported by the second\n" << Describe(reports_);
}

TEST_F(WinChangeWatcherTest, AnOverflowReportsEveryListedFolderAndWatchingGoesOn) {
  Start({root_.path()});
  // The owner is stuck in its first wake-up while far more changes come than the system's
  // buffer holds.
  HoldWakeUps();
  WriteFile(In("first.txt"), "");
  WaitUntilHeld();
  for (int i = 0; i < 4000; ++i) WriteFile(In("a-file-with-a-rather-long-name-" + std::to_string(i) + ".txt"), "");
  Release();
  const bool overflowed = WaitFor([](const WatchReport& report) { return report.type == Type::Overflow; });
  if (!overflowed && replivo::testing::RunningUnderWine()) {
    GTEST_SKIP() << "Wine kept every change instead of running over: this test is for real Windows";
  }
  ASSERT_TRUE(overflowed) << Describe(reports_);
  ASSERT_TRUE(WaitFor(Change(neUpdateDir, root_.path()))) << Describe(reports_);
  CreateSentinel();
}

}  // namespace
}  // namespace replivo::platform
