#include "engine/EngineState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "storage/ListFile.h"

#include "platform/FileSystem.h"
#include "platform/PathIdentity.h"
#include "support/RecordingSink.h"
#include "support/SteppedClock.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ReadFile;
using testing::RecordingSink;
using testing::TempFolder;

class EngineStateTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string queueFile = folder / "queue.dat";
  EngineState state;
  RecordingSink sink;
};

TEST_F(EngineStateTest, EnqueueAddsTheSizeOnlyForANewEntry) {
  EXPECT_EQ(state.Enqueue("/data/a.txt", 5368709120, sink), EnqueueResult::Added);
  EXPECT_EQ(state.Enqueue("/data/a.txt", 7, sink), EnqueueResult::AlreadyQueued);
  EXPECT_EQ(state.Snapshot().queueSize, 5368709120);
  // Another file on a case-sensitive file system, the same one where case is ignored; an
  // absent file counts -1.
  if (platform::LetterCaseTellsPathsApart()) {
    EXPECT_EQ(state.Enqueue("/data/A.txt", -1, sink), EnqueueResult::Added);
    EXPECT_EQ(state.Snapshot().queueSize, 5368709119);
    EXPECT_EQ(state.QueueCount(), 2u);
  } else {
    EXPECT_EQ(state.Enqueue("/data/A.txt", -1, sink), EnqueueResult::AlreadyQueued);
    EXPECT_EQ(state.Snapshot().queueSize, 5368709120);
    EXPECT_EQ(state.QueueCount(), 1u);
  }
  EXPECT_THAT(sink.events, IsEmpty());
}

// A line end or NUL in a name would come back from the queue file as other paths.
TEST_F(EngineStateTest, APathTheQueueFileCannotHoldIsRefusedWithALogLine) {
  const std::string nul("/data/nul\0.txt", 14);
  EXPECT_EQ(state.Enqueue("/data/two\nlines.txt", 3, sink), EnqueueResult::Refused);
  EXPECT_EQ(state.Enqueue("/data/cr\r.txt", 3, sink), EnqueueResult::Refused);
  EXPECT_EQ(state.Enqueue(nul, 3, sink), EnqueueResult::Refused);
  EXPECT_THAT(sink.events, ElementsAre("Not queued, the name holds a line break: /data/two\\nlines.txt",
                                       "Not queued, the name holds a line break: /data/cr\\r.txt",
                                       "Not queued, the name holds a line break: /data/nul\\0.txt"));
  EXPECT_EQ(state.QueueCount(), 0u);
  EXPECT_EQ(state.Snapshot().queueSize, 0);
  EXPECT_EQ(state.QueueVersion(), 0u);
}

TEST_F(EngineStateTest, EnqueueAllAddsEachNewFileOnceAndLogsTheRefusedOnes) {
  state.Enqueue("/queued", 100, sink);
  const std::uint64_t before = state.QueueVersion();
  const std::size_t added = state.EnqueueAll({{"/b", 2},
                                              {"/bad\nname", 50},
                                              {"/queued", 100},
                                              {"/a", 1},
                                              {"/b", 2},
                                              {"/gone", -1}},
                                             sink);
  EXPECT_EQ(added, 3u);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre("/a", "/b", "/gone", "/queued"));
  EXPECT_EQ(state.Snapshot().queueSize, 100 + 2 + 1 - 1);
  EXPECT_THAT(sink.events, ElementsAre("Not queued, the name holds a line break: /bad\\nname"));
  // One change of the queue, however many files it brought.
  EXPECT_EQ(state.QueueVersion(), before + 1);

  EXPECT_EQ(state.EnqueueAll({{"/a", 1}, {"/b", 2}}, sink), 0u);
  EXPECT_EQ(state.QueueVersion(), before + 1);
}

TEST_F(EngineStateTest, HeadIsTheFirstInOrderAndDropRemovesOnlyThatEntry) {
  EXPECT_EQ(state.Head().count, 0u);
  EXPECT_EQ(state.Head().first, "");
  state.Enqueue("/b", 10, sink);
  state.Enqueue("/a", 10, sink);
  state.Enqueue("/C", 10, sink);
  QueueHead head = state.Head();
  EXPECT_EQ(head.count, 3u);
  EXPECT_EQ(head.first, "/a");

  state.DropHead(head.first);
  state.DropHead("/not queued");
  EXPECT_THAT(state.QueuedPaths(), ElementsAre("/b", "/C"));
  // The size is taken off by the copy that was counted, not by the drop.
  EXPECT_EQ(state.Snapshot().queueSize, 30);

  state.ClearQueue();
  EXPECT_EQ(state.Head().count, 0u);
  EXPECT_EQ(state.Snapshot().queueSize, 0);
}

// Two runs copy side by side from both ends: neither may get the entry the other holds,
// however few are left, and an entry given back is there for either.
TEST_F(EngineStateTest, RunsSideBySideTakeEntriesFromBothEndsAndNeverTheSameOne) {
  for (const char* path : {"/a", "/b", "/c"}) state.Enqueue(path, 1, sink);
  EXPECT_EQ(state.TakeEntry(QueueEnd::First), "/a");
  EXPECT_EQ(state.TakeEntry(QueueEnd::Last), "/c");
  EXPECT_EQ(state.TakeEntry(QueueEnd::Last), "/b");
  EXPECT_EQ(state.TakeEntry(QueueEnd::First), std::nullopt);
  // Taken entries stay queued, so that the queue file keeps them until they are copied.
  EXPECT_THAT(state.QueuedPaths(), ElementsAre("/a", "/b", "/c"));

  state.DropTakenEntry("/a");
  state.GiveBackEntry("/c");
  EXPECT_THAT(state.QueuedPaths(), ElementsAre("/b", "/c"));
  EXPECT_EQ(state.TakeEntry(QueueEnd::First), "/c");
  EXPECT_EQ(state.TakeEntry(QueueEnd::Last), std::nullopt);
  // A path that is empty is an entry like any other.
  state.Enqueue("", 0, sink);
  EXPECT_EQ(state.TakeEntry(QueueEnd::First), "");
  EXPECT_EQ(state.TakeEntry(QueueEnd::First), std::nullopt);
}

// A change reported while a run holds the entry must outlast that run's copy, which may
// not hold it: the entry stays queued, free again, with the new size in the queued bytes.
TEST_F(EngineStateTest, AnEntryQueuedAgainWhileTakenStaysQueuedWhenItsCopyIsDone) {
  state.Enqueue("/a", 10, sink);
  state.Enqueue("/b", 20, sink);
  ASSERT_EQ(state.TakeEntry(QueueEnd::First), "/a");
  ASSERT_EQ(state.TakeEntry(QueueEnd::First), "/b");
  const std::uint64_t version = state.QueueVersion();
  EXPECT_EQ(state.Enqueue("/a", 15, sink), EnqueueResult::Added);
  EXPECT_EQ(state.EnqueueAll({{"/b", 25}, {"/b", 99}}, sink), 1u);
  EXPECT_EQ(state.QueueVersion(), version);  // the queue file would not differ
  EXPECT_EQ(state.Snapshot().queueSize, 10 + 20 + 15 + 25);

  state.CountPlacedCopy("/a", 10);
  state.DropTakenEntry("/b");  // a failed copy
  EXPECT_THAT(state.QueuedPaths(), ElementsAre("/a", "/b"));
  EXPECT_EQ(state.Snapshot().queueSize, 20 + 15 + 25);
  EXPECT_EQ(state.TakeEntry(QueueEnd::First), "/a");
  state.CountPlacedCopy("/a", 15);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre("/b"));

  // Queued anew after the queue was cleared, while the run still held it.
  EXPECT_EQ(state.TakeEntry(QueueEnd::Last), "/b");
  state.ClearQueue();
  state.Enqueue("/b", 5, sink);
  state.CountPlacedCopy("/b", 25);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre("/b"));
  // An entry no run holds is not a run's to drop.
  state.DropTakenEntry("/b");
  EXPECT_THAT(state.QueuedPaths(), ElementsAre("/b"));
}

// A file still being written is copied once it has settled: the runs pass over it, in
// queue order once it settles, and tell when the first such entry can be taken.
TEST_F(EngineStateTest, AFileBeingWrittenIsTakenOnlyOnceItHasSettled) {
  testing::SteppedClock clock;
  EngineState timed({}, clock.Function());
  const auto start = clock.now.load();
  using std::chrono::seconds;
  EXPECT_EQ(timed.EntryReadyAt(), std::nullopt);
  timed.Enqueue("/a", 1, sink, FileChange::Written);
  timed.EnqueueAll({{"/b", 1}, {"/c", 1}, {"/d", 1, FileChange::Written}, {"/e", 1}}, sink);
  EXPECT_EQ(timed.EntryReadyAt(), start);
  EXPECT_EQ(timed.TakeEntry(QueueEnd::First), "/b");
  EXPECT_EQ(timed.TakeEntry(QueueEnd::Last), "/e");

  // Written again, /d waits anew; a scan that finds /a (or any other cause than a write)
  // neither makes it wait longer nor settles it.
  clock.Step(seconds(1));
  timed.Enqueue("/d", 1, sink, FileChange::Written);
  timed.EnqueueAll({{"/a", 1}}, sink);
  EXPECT_EQ(timed.EntryReadyAt(), clock.now.load());

  clock.Step(seconds(1));
  // /a lies before where the run took last, /c after it: the queue's order holds.
  EXPECT_EQ(timed.TakeEntry(QueueEnd::First), "/a");
  EXPECT_EQ(timed.TakeEntry(QueueEnd::First), "/c");
  EXPECT_EQ(timed.TakeEntry(QueueEnd::First), std::nullopt);
  EXPECT_EQ(timed.TakeEntry(QueueEnd::Last), std::nullopt);
  EXPECT_EQ(timed.EntryReadyAt(), start + seconds(1) + SettleTimes::kSettleTime);
  EXPECT_THAT(timed.QueuedPaths(), ElementsAre("/a", "/b", "/c", "/d", "/e"));
  clock.Step(seconds(1));
  EXPECT_EQ(timed.TakeEntry(QueueEnd::Last), "/d");
  // Every entry is in hand.
  EXPECT_EQ(timed.EntryReadyAt(), std::nullopt);

  if (!platform::LetterCaseTellsPathsApart()) {
    // A write reported under another spelling of a queued path holds that entry.
    timed.Enqueue("/F", 1, sink);
    timed.Enqueue("/f", 1, sink, FileChange::Written);
    EXPECT_EQ(timed.TakeEntry(QueueEnd::First), std::nullopt);
  }
}

// A queue of a million scanned files costs no change times: only the files reported within
// the settle time hold one, also while no run looks at the queue (real-time cloning off).
TEST_F(EngineStateTest, OnlyTheFilesReportedWithinTheSettleTimeHoldAChangeTime) {
  testing::SteppedClock clock;
  EngineState timed({}, clock.Function());
  std::vector<FileToQueue> found;
  for (int i = 0; i < 1000; ++i) found.push_back({"/scanned/" + std::to_string(i), 1});
  timed.EnqueueAll(found, sink);
  EXPECT_EQ(timed.ChangeTimesHeld(), 0u);
  for (int second = 0; second < 10; ++second) {
    std::vector<FileToQueue> written;
    for (int i = 0; i < 100; ++i) {
      const std::string path = "/written/" + std::to_string(second) + "/" + std::to_string(i);
      written.push_back({path, 1, i % 2 == 0 ? FileChange::Written : FileChange::Closed});
    }
    timed.EnqueueAll(written, sink);
    clock.Step(std::chrono::seconds(1));
  }
  EXPECT_EQ(timed.QueueCount(), 2000u);
  EXPECT_EQ(timed.ChangeTimesHeld(), 200u);  // those of the last two seconds
}

// Two runs copy side by side: the file shown is one being copied as long as either copies.
TEST_F(EngineStateTest, EachCopierHasItsOwnCurrentFile) {
  const CopierId first = state.NewCopierId();
  const CopierId second = state.NewCopierId();
  EXPECT_NE(first, second);
  state.SetCurrentFile(first, "/large");
  state.SetCurrentFile(second, "/small-1");
  EXPECT_EQ(state.Snapshot().currentFile, "/large");
  state.SetCurrentFile(second, {});
  EXPECT_EQ(state.Snapshot().currentFile, "/large");
  state.SetCurrentFile(first, {});
  state.SetCurrentFile(second, "/small-2");
  EXPECT_EQ(state.Snapshot().currentFile, "/small-2");
  state.SetCurrentFile(second, {});
  EXPECT_EQ(state.Snapshot().currentFile, "");
}

// The queue file is saved once the version settles: every change of the queue must count,
// and nothing else may, or the file is written for nothing.
TEST_F(EngineStateTest, TheVersionCountsExactlyTheChangesOfTheQueue) {
  struct Operation {
    const char* name;
    std::function<void(EngineState&)> apply;
    bool changesTheQueue;
  };
  const std::vector<Operation> operations = {
      {"new entry", [this](EngineState& s) { s.Enqueue("/a", 1, sink); }, true},
      {"entry queued already", [this](EngineState& s) { s.Enqueue("/a", 1, sink); }, false},
      {"refused entry", [this](EngineState& s) { s.Enqueue("/x\ny", 1, sink); }, false},
      {"new entries at once", [this](EngineState& s) { s.EnqueueAll({{"/b", 1}, {"/c", 1}}, sink); }, true},
      {"drop of a queued entry", [](EngineState& s) { s.DropHead("/a"); }, true},
      {"drop of an entry not queued", [](EngineState& s) { s.DropHead("/a"); }, false},
      {"counters",
       [](EngineState& s) {
         s.CountPlacedCopy("/not taken", 5);
         s.SetCounters(1, 2, 3);
         s.ResetCounters();
       },
       false},
      {"current file", [](EngineState& s) { s.SetCurrentFile(s.NewCopierId(), "/b"); }, false},
      {"scan list", [](EngineState& s) { s.AddScanFolder("/w"); }, false},
      {"clear", [](EngineState& s) { s.ClearQueue(); }, true},
      {"save", [this](EngineState& s) { s.SaveQueueFile(queueFile); }, false},
      {"load", [this](EngineState& s) { s.LoadQueueFile(queueFile); }, true},
  };
  for (const Operation& operation : operations) {
    const std::uint64_t before = state.QueueVersion();
    operation.apply(state);
    EXPECT_EQ(state.QueueVersion(), before + (operation.changesTheQueue ? 1 : 0)) << operation.name;
    EXPECT_EQ(state.Snapshot().queueVersion, state.QueueVersion()) << operation.name;
  }
}

TEST_F(EngineStateTest, QueueFileRoundTripKeepsTheSizeAccountApart) {
  state.Enqueue("/b", 1, sink);
  state.Enqueue("/a", 1, sink);
  state.SaveQueueFile(queueFile);
  EXPECT_EQ(ReadFile(queueFile), "/a\r\n/b\r\n");

  EngineState next;
  next.Enqueue("/replaced", 7, sink);
  next.LoadQueueFile(queueFile);
  EXPECT_THAT(next.QueuedPaths(), ElementsAre("/a", "/b"));
  // The size account comes from the settings, not the file.
  EXPECT_EQ(next.Snapshot().queueSize, 7);
}

// Pieces end between entries wherever the size falls: each entry is written once, in
// order, whether a piece holds one entry, some, or the whole queue.
TEST_F(EngineStateTest, TheQueueTextIsTheSameInPiecesOfAnySize) {
  std::vector<FileToQueue> files;
  for (int i = 0; i < 500; ++i) files.push_back({"/data/" + std::to_string(i * 7919 % 1000) + ".txt", 1});
  files.push_back({"/data/Case.txt", 1});
  files.push_back({"/data/case.txt", 1});
  state.EnqueueAll(files, sink);
  const std::string whole = FormatListText(state.QueuedPaths());
  for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{13}, std::size_t{4096}, EngineState::kQueueFilePiece}) {
    std::string text;
    std::size_t pieces = 0;
    state.WriteQueueText(
        [&](std::string_view piece) {
          text.append(piece);
          ++pieces;
        },
        pieceSize);
    EXPECT_EQ(text, whole) << "pieces of " << pieceSize;
    EXPECT_GE(pieces, whole.size() / (pieceSize + 20)) << "pieces of " << pieceSize;
  }
  EngineState empty;
  std::string text = "untouched";
  empty.WriteQueueText([&](std::string_view piece) { text.assign(piece); });
  EXPECT_EQ(text, "");
}

// The writer stops in its first piece until the figures were read and files queued and
// dropped: a save that held the lock across its writes would keep those calls waiting
// for the disk. The entries after the written piece are written as they stand then.
TEST_F(EngineStateTest, ASaveStalledInItsWriteHoldsUpNeitherTheSnapshotNorTheIntake) {
  std::vector<FileToQueue> files;
  for (int i = 1000; i < 2000; ++i) files.push_back({"/data/m" + std::to_string(i), 1});
  state.EnqueueAll(files, sink);
  constexpr std::size_t kPiece = 1000;  // about 77 entries

  std::mutex gate;
  std::condition_variable changed;
  bool stalled = false;
  bool released = false;
  bool releasedByTheTest = false;
  std::string text;
  std::thread writer([&] {
    state.WriteQueueText(
        [&](std::string_view piece) {
          text.append(piece);
          std::unique_lock hold(gate);
          if (stalled) return;
          stalled = true;
          changed.notify_all();
          // Only a net, so that a save holding the lock fails the test instead of hanging it.
          releasedByTheTest = changed.wait_for(hold, std::chrono::seconds(60), [&] { return released; });
        },
        kPiece);
  });
  {
    std::unique_lock hold(gate);
    changed.wait(hold, [&] { return stalled; });
  }
  const EngineSnapshot figures = state.Snapshot();
  EXPECT_EQ(state.Enqueue("/data/z", 1, sink), EnqueueResult::Added);
  EXPECT_EQ(state.Enqueue("/data/a", 1, sink), EnqueueResult::Added);
  state.DropHead("/data/m1999");
  {
    std::lock_guard hold(gate);
    released = true;
  }
  changed.notify_all();
  writer.join();

  EXPECT_TRUE(releasedByTheTest) << "the snapshot and the intake waited for the stalled save";
  EXPECT_EQ(figures.queueCount, 1000u);
  // "/data/a" sorts before the written piece: the next save, due to the changed version, takes it.
  std::vector<std::string> expected;
  for (int i = 1000; i < 1999; ++i) expected.push_back("/data/m" + std::to_string(i));
  expected.push_back("/data/z");
  EXPECT_EQ(text, FormatListText(expected));
}

TEST_F(EngineStateTest, AQueueFileThatCannotBeReadOrWrittenLeavesTheQueueAsItWas) {
  state.Enqueue("/kept", 1, sink);
  const std::uint64_t version = state.QueueVersion();
  std::filesystem::create_directory(queueFile);
  EXPECT_THROW(state.LoadQueueFile(queueFile), platform::FileError);
  EXPECT_THROW(state.LoadQueueFile(folder / "absent.dat"), platform::FileError);
  EXPECT_THROW(state.SaveQueueFile(queueFile), platform::FileError);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre("/kept"));
  EXPECT_EQ(state.QueueVersion(), version);
}

TEST_F(EngineStateTest, ACountedCopyMovesItsSizeFromTheQueueToTheCopies) {
  state.SetCounters(1000, 10, 500);
  state.CountPlacedCopy("/not taken", 300);
  state.CountPlacedCopy("/not taken", 0);
  EngineSnapshot figures = state.Snapshot();
  EXPECT_EQ(figures.queueSize, 700);
  EXPECT_EQ(figures.cloneCount, 12);
  EXPECT_EQ(figures.cloneSize, 800);
  EXPECT_EQ(figures.runCopies, 2);

  // A new run counts its own copies; the totals go on.
  state.StartRunCount();
  state.CountPlacedCopy("/not taken", 50);
  figures = state.Snapshot();
  EXPECT_EQ(figures.runCopies, 1);
  EXPECT_EQ(figures.cloneCount, 13);

  state.ResetCounters();
  figures = state.Snapshot();
  EXPECT_EQ(figures.cloneCount, 0);
  EXPECT_EQ(figures.cloneSize, 0);
  EXPECT_EQ(figures.queueSize, 650);
}

// Failed copies and absent files leave bytes in the account that no entry holds.
TEST_F(EngineStateTest, OnlyAnEmptyQueueHasItsSizeSetToZero) {
  state.Enqueue("/a", 40, sink);
  state.Enqueue("/b", -1, sink);
  state.CountPlacedCopy("/not taken", 100);
  state.ZeroQueueSizeIfEmpty();
  EXPECT_EQ(state.Snapshot().queueSize, -61);

  state.DropHead("/a");
  state.DropHead("/b");
  state.ZeroQueueSizeIfEmpty();
  EXPECT_EQ(state.Snapshot().queueSize, 0);
}

TEST_F(EngineStateTest, TheSnapshotShowsEveryFigureAsItStands) {
  state.SetCounters(10, 3, 300);
  state.Enqueue("/q1", 5, sink);
  state.Enqueue("/q2", 6, sink);
  state.StartRunCount();
  state.CountPlacedCopy("/not taken", 4);
  const CopierId copier = state.NewCopierId();
  state.SetCurrentFile(copier, "/being/copied");
  state.SetCurrentScanFolder("/being/scanned/");

  const EngineSnapshot figures = state.Snapshot();
  EXPECT_EQ(figures.queueCount, 2u);
  EXPECT_EQ(figures.queueSize, 10 + 5 + 6 - 4);
  EXPECT_EQ(figures.cloneCount, 4);
  EXPECT_EQ(figures.cloneSize, 304);
  EXPECT_EQ(figures.runCopies, 1);
  EXPECT_EQ(figures.currentFile, "/being/copied");
  EXPECT_EQ(figures.currentScanFolder, "/being/scanned/");
  EXPECT_EQ(figures.queueVersion, 2u);

  state.SetCurrentFile(copier, {});
  EXPECT_EQ(state.Snapshot().currentFile, "");
}

TEST_F(EngineStateTest, TheScanListKeepsItsOrderAndEachFolderOnce) {
  EXPECT_TRUE(state.ScanListEmpty());
  EXPECT_FALSE(state.FirstScanFolder().has_value());
  state.RemoveFirstScanFolder();  // nothing to remove: no harm done
  EXPECT_TRUE(state.AddScanFolder("/w/b"));
  EXPECT_TRUE(state.AddScanFolder("/w/a"));
  EXPECT_FALSE(state.AddScanFolder("/w/b"));
  EXPECT_EQ(state.FirstScanFolder(), "/w/b");

  state.RemoveFirstScanFolder();
  EXPECT_EQ(state.FirstScanFolder(), "/w/a");
  EXPECT_TRUE(state.AddScanFolder("/w/b"));  // walked already: listed again

  state.AssignScanFolders({"/x", "/y", "/x"});
  EXPECT_EQ(state.FirstScanFolder(), "/x");
  state.RemoveFirstScanFolder();
  EXPECT_EQ(state.FirstScanFolder(), "/y");
  state.ClearScanList();
  EXPECT_TRUE(state.ScanListEmpty());
}

// An empty line of the folder list is a listed folder of its own, not an empty list: the
// scan must see it to pass over it, and the folders after it must stay.
TEST_F(EngineStateTest, AnEmptyFolderLineIsListedAndDoesNotHideTheRest) {
  state.AssignScanFolders({"", "/w"});
  ASSERT_TRUE(state.FirstScanFolder().has_value());
  EXPECT_EQ(*state.FirstScanFolder(), "");
  EXPECT_FALSE(state.ScanListEmpty());
  state.RemoveFirstScanFolder();
  EXPECT_EQ(state.FirstScanFolder(), "/w");
}

// The program's clock places the wait, never a file's times: the oldest change still queued
// is what the safety line tells of, and the moment the queue was last empty is when all was
// last safe.
TEST(EngineStateSafetyTest, TheOldestWaitingChangeAndTheLastSafeMomentFollowTheQueue) {
  std::int64_t now = 1000;
  EngineState state({}, {}, [&now] { return now; });
  RecordingSink sink;
  EXPECT_EQ(state.Snapshot().waitingSince, std::nullopt);
  EXPECT_EQ(state.Snapshot().allSafeAt, 1000);

  now = 1100;
  state.Enqueue("/data/b.txt", 1, sink);
  now = 1200;
  state.EnqueueAll({{"/data/a.txt", 1}, {"/data/c.txt", 1}}, sink);
  now = 1300;
  state.Enqueue("/data/b.txt", 1, sink);  // queued already: it keeps its first wait
  EXPECT_EQ(state.Snapshot().waitingSince, 1100);
  EXPECT_EQ(state.Snapshot().allSafeAt, 1100);

  state.DropHead("/data/b.txt");  // not the head: found by its key
  EXPECT_EQ(state.Snapshot().waitingSince, 1200);
  const std::optional<std::string> taken = state.TakeEntry(QueueEnd::First);
  ASSERT_EQ(taken, "/data/a.txt");
  state.CountPlacedCopy(*taken, 1);
  EXPECT_EQ(state.Snapshot().waitingSince, 1200);
  now = 1400;
  state.DropHead("/data/c.txt");
  EXPECT_EQ(state.Snapshot().waitingSince, std::nullopt);
  EXPECT_EQ(state.Snapshot().allSafeAt, 1400);

  now = 1500;
  state.Enqueue("/data/d.txt", 1, sink);
  now = 1600;
  state.ClearQueue();
  EXPECT_EQ(state.Snapshot().waitingSince, std::nullopt);
  EXPECT_EQ(state.Snapshot().allSafeAt, 1600);
}

TEST(EngineStateSafetyTest, ALoadedQueueWaitsSinceTheTimeGivenOrElseSinceTheLoad) {
  TempFolder folder;
  const std::string queueFile = folder / "queue.dat";
  std::int64_t now = 5000;
  EngineState state({}, {}, [&now] { return now; });
  RecordingSink sink;
  state.Enqueue("/data/a.txt", 1, sink);
  state.Enqueue("/data/b.txt", 1, sink);
  state.SaveQueueFile(queueFile);

  now = 9000;
  EngineState fresh({}, {}, [&now] { return now; });
  fresh.LoadQueueFile(queueFile);
  EXPECT_EQ(fresh.Snapshot().waitingSince, 9000);
  fresh.LoadQueueFile(queueFile, 4000);
  EXPECT_EQ(fresh.Snapshot().waitingSince, 4000);
  fresh.DropHead("/data/a.txt");
  EXPECT_EQ(fresh.Snapshot().waitingSince, 4000);
  fresh.DropHead("/data/b.txt");
  EXPECT_EQ(fresh.Snapshot().waitingSince, std::nullopt);
}

}  // namespace
}  // namespace replivo
