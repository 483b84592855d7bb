#include "engine/CloneRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include <sys/mount.h>

#include "engine/CloneIndex.h"
#include "ReplacedDuringCopy.h"
#include "platform/FileSystem.h"
#include "support/RecordingSink.h"
#include "support/ScopedMount.h"
#include "support/SteppedClock.h"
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

class CloneRunTest : public ::testing::Test {
 protected:
  CloneRunTest() : index(folder / "clone-index.db", [this](const std::string& line) { sink.Log(line); }) {
    std::filesystem::create_directory(storage);
    options.Set({.storageFolder = storage, .resetMark = true, .changedOnly = true});
  }

  // Writes the file and queues it with its size, as a change report would.
  std::string Queued(const std::string& relative, const std::string& contents) {
    const std::string path = folder / relative;
    WriteFile(path, contents);
    state.Enqueue(path, static_cast<std::int64_t>(contents.size()), sink);
    return path;
  }
  std::string CopyIn(const std::string& storageFolder, const std::string& source) const {
    return storageFolder + source;
  }
  bool Marked(const std::string& path) {
    return index.IsMarked(index.FindStorageFolder(options.Get().storageFolder).id, path, *platform::StampOf(path));
  }
  int LinesEqualTo(const std::string& line) const {
    return static_cast<int>(std::count(sink.events.begin(), sink.events.end(), line));
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  RecordingSink sink;
  CloneIndex index;
  testing::SteppedClock clock;
  EngineState state{{}, clock.Function()};
  SharedCloneOptions options;
  CloneRun run{state, index, options, sink};
};

TEST_F(CloneRunTest, CopiesOneEntryPerStepInQueueOrderAndDropsIt) {
  const std::string b = Queued("src/b.txt", "bb");
  const std::string a = Queued("src/a.txt", "a");
  const std::string gone = folder / "src/gone.txt";
  state.Enqueue(gone, -1, sink);

  // Copies are written one per step and put in place together, and counted then; their
  // entries stay queued until then.
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(a, b, gone));
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(a, b, gone));
  EXPECT_FALSE(Exists(CopyIn(storage, a)));
  EXPECT_EQ(state.Snapshot().cloneCount, 0);
  EXPECT_TRUE(Marked(a));

  // A file deleted after it was queued leaves the queue with a log line.
  sink.events.clear();
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_THAT(sink.events, ElementsAre("File not found: " + gone));
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(a, b));

  EXPECT_EQ(run.Step(), CloneStep::Finished);
  EXPECT_EQ(ReadFile(CopyIn(storage, a)), "a");
  EXPECT_EQ(ReadFile(CopyIn(storage, b)), "bb");
  EXPECT_EQ(state.QueueCount(), 0u);
  EXPECT_EQ(run.Step(), CloneStep::Finished);
  const EngineSnapshot figures = state.Snapshot();
  EXPECT_EQ(figures.cloneCount, 2);
  EXPECT_EQ(figures.runCopies, 2);
  EXPECT_EQ(figures.cloneSize, 3);
  EXPECT_EQ(figures.queueSize, -1);  // the absent file's share; an empty queue is set to 0 later
  EXPECT_FALSE(Marked(a));
  EXPECT_FALSE(Marked(b));
}

// A pause, the hold of a restore or the program's end keeps every entry for the next run
// (or the next start, through the queue file).
TEST_F(CloneRunTest, APauseOrTheEndOfTheProgramLeavesTheEntriesQueued) {
  const std::string a = Queued("src/a.txt", "a");
  const std::string b = Queued("src/b.txt", "b");

  state.PauseQueue = true;
  EXPECT_EQ(run.Step(), CloneStep::Paused);
  state.PauseQueue = false;
  state.HoldQueue = true;
  EXPECT_EQ(run.Step(), CloneStep::Paused);
  state.HoldQueue = false;
  state.Closing = true;
  EXPECT_EQ(run.Step(), CloneStep::Closing);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(a, b));
  EXPECT_THAT(NamesIn(storage), ::testing::Not(::testing::Contains(::testing::Ne(CloneIndex::kMarkerName))));

  state.Closing = false;
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(run.Step(), CloneStep::Finished);
  EXPECT_THAT(state.QueuedPaths(), IsEmpty());
  EXPECT_EQ(ReadFile(CopyIn(storage, a)), "a");
}

// The copy that was under way when the program began to close is not counted: its entry
// must stay, or the next start would not copy it again.
TEST_F(CloneRunTest, ClosingDuringACopyKeepsItsEntry) {
  const std::string a = Queued("src/a.txt", "a");
  sink.onLog = [this](const std::string&) { state.Closing = true; };  // at "Creating directory"
  EXPECT_EQ(run.Step(), CloneStep::Closing);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(a));
  EXPECT_EQ(state.Snapshot().cloneCount, 0);
  EXPECT_EQ(ReadFile(CopyIn(storage, a)), "a");  // a good copy all the same
}

TEST_F(CloneRunTest, WithoutTheStorageFolderTheRunStopsAndKeepsTheEntry) {
  const std::string a = Queued("src/a.txt", "a");
  for (const std::string& storageText : {std::string(), std::string("relative/storage"), folder / "nowhere"}) {
    options.Set({.storageFolder = storageText});
    EXPECT_EQ(run.Step(), CloneStep::StorageMissing) << storageText;
    EXPECT_THAT(state.QueuedPaths(), ElementsAre(a)) << storageText;
  }
  EXPECT_FALSE(Exists("relative"));
  EXPECT_FALSE(Exists(folder / "nowhere"));
  EXPECT_TRUE(Marked(a));

  // The same run copies the entry once the storage folder is chosen.
  options.Set({.storageFolder = storage});
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(run.Step(), CloneStep::Finished);
  EXPECT_EQ(ReadFile(CopyIn(storage, a)), "a");
}

// An entry queued before the list kept it out (or read back from the queue file) leaves
// the queue uncopied; its copy from before stays, neither replaced nor kept as a version.
TEST_F(CloneRunTest, AnExcludedEntryLeavesTheQueueUncopied) {
  const std::string kept = Queued("src/notes.txt", "n");
  const std::string partial = Queued("src/film.part", "new bytes");
  // A folder kept out by its tag, met between files of another folder: judged as a folder.
  WriteFile(folder / "src/cache/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
  const std::string cached = Queued("src/cache/blob", "b");
  const std::string keptBelow = Queued("src/sub/more.txt", "m");
  WriteFile(CopyIn(storage, partial), "copy from before");
  CloneOptions excluding = options.Get();
  excluding.exclusions = std::make_shared<const FolderExclusions>(
      std::make_shared<const ExclusionRules>(std::vector<std::string>{"*.part", "CACHEDIR.TAG"}),
      std::vector<std::string>{folder / "src"});
  options.Set(excluding);

  while (run.Step() != CloneStep::Finished) {
  }
  EXPECT_EQ(state.QueueCount(), 0u);
  EXPECT_EQ(ReadFile(CopyIn(storage, kept)), "n");
  EXPECT_EQ(ReadFile(CopyIn(storage, partial)), "copy from before");
  EXPECT_FALSE(Exists(storage + "/.replivo-versions" + partial));  // no version kept of it
  EXPECT_FALSE(Exists(CopyIn(storage, cached)));
  EXPECT_EQ(ReadFile(CopyIn(storage, keptBelow)), "m");
  EXPECT_EQ(state.Snapshot().cloneCount, 2);
}

// A file over the size limit is not copied, and said so once a run however often it is
// queued; the run's first such line waits for the status line.
TEST_F(CloneRunTest, AFileOverTheSizeLimitIsNotCopiedAndSaidOnceARun) {
  CloneOptions limited = options.Get();
  limited.sizeLimitBytes = 1024 * 1024;
  options.Set(limited);
  const std::string small = Queued("src/small.txt", "s");
  const std::string large = Queued("src/large.bin", std::string(1024 * 1024 + 1, 'x'));
  const std::string line = "Not copied, larger than the size limit of 1 MB: " + large;
  state.StartRunCount();
  while (run.Step() != CloneStep::Finished) {
  }
  state.Enqueue(large, 1024 * 1024 + 1, sink);
  while (run.Step() != CloneStep::Finished) {
  }
  EXPECT_TRUE(Exists(CopyIn(storage, small)));
  EXPECT_FALSE(Exists(CopyIn(storage, large)));
  EXPECT_EQ(state.QueueCount(), 0u);
  EXPECT_EQ(LinesEqualTo(line), 1);
  EXPECT_EQ(state.TakeRunNotice(), line);
  EXPECT_EQ(state.TakeRunNotice(), "");
}

TEST_F(CloneRunTest, AnotherStorageFolderChosenDuringTheRunTakesTheNextFile) {
  const std::string a = Queued("src/a.txt", "a");
  const std::string b = Queued("src/b.txt", "b");
  const std::string other = folder / "other storage";
  std::filesystem::create_directory(other);

  EXPECT_EQ(run.Step(), CloneStep::Copied);
  options.Set({.storageFolder = other});
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(run.Step(), CloneStep::Finished);

  EXPECT_TRUE(Exists(CopyIn(storage, a)));
  EXPECT_FALSE(Exists(CopyIn(storage, b)));
  EXPECT_EQ(ReadFile(CopyIn(other, b)), "b");
}

TEST_F(CloneRunTest, TheMarkOptionUntickedDuringTheRunKeepsTheNextFilesMark) {
  const std::string a = Queued("src/a.txt", "a");
  const std::string b = Queued("src/b.txt", "b");

  EXPECT_EQ(run.Step(), CloneStep::Copied);
  options.Set({.storageFolder = storage, .resetMark = false});
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(run.Step(), CloneStep::Finished);

  EXPECT_FALSE(Marked(a));
  EXPECT_TRUE(Marked(b));
  EXPECT_EQ(ReadFile(CopyIn(storage, b)), "b");
}

// A file that changed while it was copied is being written: it goes back into the queue and
// is copied once it has been quiet for the settle time, never dropped and never begun again
// while it would most likely change under the copy once more; the rest goes on meanwhile.
TEST_F(CloneRunTest, AFileChangedDuringItsCopyIsCopiedAgainOnceItHasSettled) {
  const std::string busyPath = folder / "src/busy.txt";
  const ReplacedDuringCopy busy(busyPath, storage + folder / "src");
  const std::string changedLine = "File changed while it was copied, the older copy is kept: " + busyPath;
  // Its writer goes on and then leaves it as a plain file, which copies as it stands.
  sink.onLog = [&](const std::string& line) {
    if (line != changedLine) return;
    std::filesystem::remove(busyPath);
    WriteFile(busyPath, "finished");
  };
  state.Enqueue(busyPath, platform::FileSizeOf(busyPath), sink);
  const std::string next = Queued("src/next.txt", "n");

  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(LinesEqualTo(changedLine), 1);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(busyPath, next));
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(run.Step(), CloneStep::Finished);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(busyPath));
  EXPECT_EQ(state.EntryReadyAt(), clock.now.load() + SettleTimes::kSettleTime);

  clock.Step(SettleTimes::kSettleTime - std::chrono::milliseconds(1));
  EXPECT_EQ(run.Step(), CloneStep::Finished);
  clock.Step(std::chrono::milliseconds(1));
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(run.Step(), CloneStep::Finished);
  EXPECT_EQ(LinesEqualTo(changedLine), 1);
  EXPECT_EQ(ReadFile(CopyIn(storage, busyPath)), "finished");
  EXPECT_FALSE(Marked(busyPath));
  EXPECT_THAT(state.QueuedPaths(), IsEmpty());
  EXPECT_EQ(state.Snapshot().cloneCount, 2);
}

// A recording or a download grows for a while, its writes reported as they come: it is
// copied once, whole, when its writer closes it, or (where no close is told) once it has
// been quiet for the settle time; never while it grows.
TEST_F(CloneRunTest, AGrowingFileIsCopiedOnceWhenItStops) {
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed at the end" : "quiet at the end");
    const std::string path = folder / (closed ? "src/recording.bin" : "src/download.bin");
    const std::int64_t copiesBefore = state.Snapshot().cloneCount;
    std::string contents;
    for (int second = 0; second < 5; ++second) {
      contents += std::string(1000, static_cast<char>('a' + second));
      WriteFile(path, contents);
      state.Enqueue(path, static_cast<std::int64_t>(contents.size()), sink, FileChange::Written);
      EXPECT_EQ(run.Step(), CloneStep::Finished) << "second " << second;
      clock.Step(std::chrono::seconds(1));
    }
    if (closed) {
      state.Enqueue(path, static_cast<std::int64_t>(contents.size()), sink, FileChange::Closed);
    } else {
      EXPECT_EQ(run.Step(), CloneStep::Finished);
      clock.Step(SettleTimes::kSettleTime - std::chrono::seconds(1));
    }
    EXPECT_EQ(run.Step(), CloneStep::Copied);
    EXPECT_EQ(run.Step(), CloneStep::Finished);
    EXPECT_EQ(ReadFile(CopyIn(storage, path)), contents);
    EXPECT_EQ(state.Snapshot().cloneCount, copiesBefore + 1);
    EXPECT_THAT(state.QueuedPaths(), IsEmpty());
  }
  for (const std::string& line : sink.events) EXPECT_THAT(line, ::testing::Not(::testing::StartsWith("File changed")));
}

// Two runs stepped in turn, as the two clone threads do: every file is copied once, each
// run works from its own end, and both end when the queue is empty.
TEST_F(CloneRunTest, TwoRunsFromBothEndsCopyEveryFileOnce) {
  std::vector<std::string> sources;
  for (int i = 0; i < 9; ++i) sources.push_back(Queued("src/f" + std::to_string(i) + ".txt", std::to_string(i)));
  CloneRun fromTheEnd(state, index, options, sink, {}, QueueEnd::Last);
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(fromTheEnd.Step(), CloneStep::Copied);
  // Each holds the entry at its end: the next free ones are those beside them.
  EXPECT_EQ(state.QueueCount(), 9u);
  EXPECT_EQ(state.TakeEntry(QueueEnd::First), sources[1]);
  EXPECT_EQ(state.TakeEntry(QueueEnd::Last), sources[7]);
  state.GiveBackEntry(sources[1]);
  state.GiveBackEntry(sources[7]);
  CloneStep first = CloneStep::Copied;
  CloneStep last = CloneStep::Copied;
  while (first == CloneStep::Copied || last == CloneStep::Copied) {
    if (first == CloneStep::Copied) first = run.Step();
    if (last == CloneStep::Copied) last = fromTheEnd.Step();
  }
  EXPECT_EQ(first, CloneStep::Finished);
  EXPECT_EQ(last, CloneStep::Finished);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ReadFile(CopyIn(storage, sources[static_cast<std::size_t>(i)])), std::to_string(i));
  EXPECT_EQ(state.Snapshot().cloneCount, 9);
}


// An entry leaves the queue (and so the queue file) only once its copy is in place: a
// kill between the copy's writing and its placing must find it still queued.
TEST_F(CloneRunTest, AnEntryLeavesTheQueueOnlyOnceItsCopyIsPlaced) {
  const std::string a = Queued("src/a.txt", "a");
  const std::string b = Queued("src/b.txt", "bb");
  const std::string queueFile = folder / "queue.dat";

  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_FALSE(Exists(CopyIn(storage, a)));  // written, not yet placed
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(a, b));
  state.SaveQueueFile(queueFile);
  EXPECT_EQ(ReadFile(queueFile), a + "\r\n" + b + "\r\n");

  EXPECT_EQ(run.Step(), CloneStep::Finished);
  EXPECT_EQ(ReadFile(CopyIn(storage, a)), "a");
  EXPECT_EQ(ReadFile(CopyIn(storage, b)), "bb");
  EXPECT_THAT(state.QueuedPaths(), IsEmpty());
  EXPECT_EQ(state.Snapshot().cloneCount, 2);
}

// A change reported while the file's copy waits to be placed is not lost: the entry stays
// queued when that copy is placed, and the next copy holds the change.
TEST_F(CloneRunTest, AChangeReportedWhileItsCopyWaitsKeepsTheEntryQueued) {
  const std::string a = Queued("src/a.txt", "first");
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  WriteFile(a, "second version");
  state.Enqueue(a, 14, sink);

  CloneStep step = CloneStep::Copied;
  for (int i = 0; i < 5 && step == CloneStep::Copied; ++i) step = run.Step();
  EXPECT_EQ(step, CloneStep::Finished);
  EXPECT_EQ(ReadFile(CopyIn(storage, a)), "second version");
  EXPECT_THAT(state.QueuedPaths(), IsEmpty());
  EXPECT_FALSE(Marked(a));
  const EngineSnapshot figures = state.Snapshot();
  EXPECT_EQ(figures.cloneCount, 2);
  EXPECT_EQ(figures.queueSize, 0);
}

// Two runs and one file that changes while its first copy waits in a batch: the second
// run must neither take the file nor touch the first run's copy, so that the target holds
// a whole version at every moment and no false error is logged.
TEST_F(CloneRunTest, TwoRunsNeverHoldCopiesOfOneFileAndTheTargetIsAlwaysWhole) {
  const std::string older = "older version";
  const std::string newer = "the newer version, longer than the older";
  const std::string a = Queued("src/a.txt", older);
  CloneRun fromTheEnd(state, index, options, sink, {}, QueueEnd::Last);
  const std::string target = CopyIn(storage, a);
  auto expectWholeOrNone = [&](const char* when) {
    if (Exists(target)) {
      EXPECT_THAT(ReadFile(target), ::testing::AnyOf(older, newer)) << when;
    }
  };

  EXPECT_EQ(run.Step(), CloneStep::Copied);
  WriteFile(a, newer);
  state.Enqueue(a, static_cast<std::int64_t>(newer.size()), sink);
  CloneStep first = CloneStep::Copied;
  CloneStep last = CloneStep::Copied;
  for (int i = 0; i < 6 && (first == CloneStep::Copied || last == CloneStep::Copied); ++i) {
    if (last == CloneStep::Copied) last = fromTheEnd.Step();
    expectWholeOrNone("after a step from the end");
    if (first == CloneStep::Copied) first = run.Step();
    expectWholeOrNone("after a step from the start");
  }
  // Whichever run finished first, the other may still hold the newer copy unplaced.
  for (int i = 0; i < 3; ++i) {
    run.Step();
    fromTheEnd.Step();
  }
  EXPECT_EQ(ReadFile(target), newer);
  for (const std::string& line : sink.events) EXPECT_THAT(line, ::testing::Not(::testing::StartsWith("Error copying")));
  EXPECT_THAT(NamesIn(storage + folder / "src"), ElementsAre("a.txt"));
  EXPECT_THAT(state.QueuedPaths(), IsEmpty());
  EXPECT_EQ(state.Snapshot().cloneCount, 2);
}

// The figures shown together must agree at every moment: what is queued (the entries in
// hand included) and what the run has copied add up to the run's files, and the queued
// bytes are those of the entries still queued.
TEST_F(CloneRunTest, QueuedAndCopiedAlwaysAddUpToTheRunsFiles) {
  std::map<std::string, std::int64_t> sizes;
  for (int i = 0; i < 9; ++i) {
    const std::string contents(static_cast<std::size_t>(10 * i + 1), 'x');
    sizes[Queued("src/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt", contents)] =
        static_cast<std::int64_t>(contents.size());
  }
  state.StartRunCount();
  CloneRun fromTheEnd(state, index, options, sink, {}, QueueEnd::Last);
  auto expectFiguresAgree = [&](int step) {
    const EngineSnapshot figures = state.Snapshot();
    EXPECT_EQ(static_cast<std::int64_t>(figures.queueCount) + figures.runCopies, 9) << "step " << step;
    std::int64_t queuedBytes = 0;
    for (const std::string& path : state.QueuedPaths()) queuedBytes += sizes.at(path);
    EXPECT_EQ(figures.queueSize, queuedBytes) << "step " << step;
  };
  CloneStep first = CloneStep::Copied;
  CloneStep last = CloneStep::Copied;
  for (int step = 0; step < 30 && (first == CloneStep::Copied || last == CloneStep::Copied); ++step) {
    if (first == CloneStep::Copied) first = run.Step();
    expectFiguresAgree(step);
    if (last == CloneStep::Copied) last = fromTheEnd.Step();
    expectFiguresAgree(step);
  }
  EXPECT_EQ(state.Snapshot().runCopies, 9);
}

// With two runs, the file one of them is copying is shown while the other finishes its
// own copy: each run has its own current file.
TEST_F(CloneRunTest, TheCurrentFileIsShownWhileTheOtherRunFinishesACopy) {
  const std::string deep = Queued("src/a/deep/first.txt", "copied by the first run");
  const std::string other = Queued("src/z.txt", "copied by the run from the end");
  std::filesystem::create_directories(storage + folder / "src");
  CloneRun fromTheEnd(state, index, options, sink, {}, QueueEnd::Last);
  std::string shown = "(never looked at)";
  bool inside = false;
  // The first run is in the middle of its copy when it creates the copy's folder.
  sink.onLog = [&](const std::string& line) {
    if (inside || !line.starts_with("Creating directory")) return;
    inside = true;
    EXPECT_EQ(fromTheEnd.Step(), CloneStep::Copied);
    shown = state.Snapshot().currentFile;
  };
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(shown, deep);
  // Both copies wait to be put in place: the one begun first is still shown.
  EXPECT_EQ(state.Snapshot().currentFile, deep);
  EXPECT_EQ(fromTheEnd.Step(), CloneStep::Finished);
  EXPECT_EQ(run.Step(), CloneStep::Finished);
  EXPECT_EQ(state.Snapshot().currentFile, "");
  EXPECT_EQ(ReadFile(storage + other), "copied by the run from the end");
}

// Nothing that fails for want of room is dropped, and the drive is not tried file after file.
TEST_F(CloneRunTest, AFullDriveStopsTheRunsAndKeepsEveryEntryUntilThereIsRoom) {
  constexpr std::size_t kMiB = 1024 * 1024;
  testing::ScopedMount drive;
  if (!drive.Mount("tmpfs", storage, "tmpfs", 0, "size=1m")) GTEST_SKIP() << "cannot mount a tmpfs: " << drive.Error();
  // In queue order: the one that does not fit first.
  const std::string big = Queued("src/a-big.bin", std::string(2 * kMiB, 'x'));
  const std::string small = Queued("src/b-small.txt", "fits");

  EXPECT_EQ(run.Step(), CloneStep::StorageFull);
  // The run from the other end stops before it tries the drive.
  CloneRun beside{state, index, options, sink, {}, QueueEnd::Last};
  EXPECT_EQ(beside.Step(), CloneStep::StorageFull);

  EXPECT_EQ(state.QueueCount(), 2u);
  EXPECT_FALSE(Exists(CopyIn(storage, small)));
  EXPECT_TRUE(Marked(big));
  EXPECT_TRUE(Marked(small));
  EXPECT_THAT(sink.events, ::testing::Not(::testing::Contains(::testing::StartsWith("Error copying"))));
  const std::optional<DriveFullMet> full = state.Room.TakeFull();
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->neededBytes, 2 * kMiB);

  // Room again: the same entries are copied, as they were queued.
  ASSERT_EQ(mount("tmpfs", storage.c_str(), "tmpfs", MS_REMOUNT, "size=8m"), 0) << std::strerror(errno);
  CloneRun again{state, index, options, sink};
  CloneStep step = CloneStep::Copied;
  for (int steps = 0; step == CloneStep::Copied && steps < 10; ++steps) step = again.Step();
  EXPECT_EQ(step, CloneStep::Finished);
  EXPECT_EQ(state.QueueCount(), 0u);
  EXPECT_EQ(ReadFile(CopyIn(storage, big)), std::string(2 * kMiB, 'x'));
  EXPECT_EQ(ReadFile(CopyIn(storage, small)), "fits");
  EXPECT_FALSE(Marked(big));
}

}  // namespace
}  // namespace replivo
