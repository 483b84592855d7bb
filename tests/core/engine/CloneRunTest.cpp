#include "engine/CloneRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/CloneIndex.h"
#include "ReplacedDuringCopy.h"
#include "platform/FileSystem.h"
#include "support/RecordingSink.h"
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
  EngineState state;
  SharedCloneOptions options;
  CloneRun run{state, index, options, sink};
};

TEST_F(CloneRunTest, CopiesOneEntryPerStepInQueueOrderAndDropsIt) {
  const std::string b = Queued("src/b.txt", "bb");
  const std::string a = Queued("src/a.txt", "a");
  const std::string gone = folder / "src/gone.txt";
  state.Enqueue(gone, -1, sink);

  // Copies are written one per step and put in place together, and counted then.
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(b, gone));
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(gone));
  EXPECT_FALSE(Exists(CopyIn(storage, a)));
  EXPECT_EQ(state.Snapshot().cloneCount, 0);
  EXPECT_TRUE(Marked(a));

  // A file deleted after it was queued leaves the queue with a log line.
  sink.events.clear();
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_THAT(sink.events, ElementsAre("File not found: " + gone));
  EXPECT_EQ(state.QueueCount(), 0u);

  EXPECT_EQ(run.Step(), CloneStep::Finished);
  EXPECT_EQ(ReadFile(CopyIn(storage, a)), "a");
  EXPECT_EQ(ReadFile(CopyIn(storage, b)), "bb");
  EXPECT_EQ(run.Step(), CloneStep::Finished);
  const EngineSnapshot figures = state.Snapshot();
  EXPECT_EQ(figures.cloneCount, 2);
  EXPECT_EQ(figures.runCopies, 2);
  EXPECT_EQ(figures.cloneSize, 3);
  EXPECT_EQ(figures.queueSize, -1);  // the absent file's share; an empty queue is set to 0 later
  EXPECT_FALSE(Marked(a));
  EXPECT_FALSE(Marked(b));
}

// A pause or the program's end keeps every entry for the next run (or the next start,
// through the queue file).
TEST_F(CloneRunTest, APauseOrTheEndOfTheProgramLeavesTheEntriesQueued) {
  const std::string a = Queued("src/a.txt", "a");
  const std::string b = Queued("src/b.txt", "b");

  state.PauseQueue = true;
  EXPECT_EQ(run.Step(), CloneStep::Paused);
  state.PauseQueue = false;
  state.Closing = true;
  EXPECT_EQ(run.Step(), CloneStep::Closing);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(a, b));
  EXPECT_THAT(NamesIn(storage), ::testing::Not(::testing::Contains(::testing::Ne(CloneIndex::kMarkerName))));

  state.Closing = false;
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(b));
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

// A file that is written to all the time must not hold up the rest of the queue: one run
// queues it again at most three times, then leaves it for its next change.
TEST_F(CloneRunTest, AFileChangedDuringItsCopyIsQueuedAgainAtMostThreeTimesPerRun) {
  const std::string busyPath = folder / "src/busy.txt";
  const ReplacedDuringCopy busy(busyPath, storage + folder / "src");
  const std::string changedLine = "File changed while it was copied, the older copy is kept: " + busyPath;
  sink.onLog = [&](const std::string& line) {
    if (line == changedLine) busy.PutBack();
  };
  state.Enqueue(busyPath, platform::FileSizeOf(busyPath), sink);
  const std::string next = Queued("src/next.txt", "n");

  for (int copy = 1; copy <= 3; ++copy) {
    EXPECT_EQ(run.Step(), CloneStep::Copied);
    EXPECT_THAT(state.QueuedPaths(), ElementsAre(busyPath, next)) << "copy " << copy;
  }
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(next));
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(run.Step(), CloneStep::Finished);
  EXPECT_EQ(LinesEqualTo(changedLine), 4);
  EXPECT_EQ(state.Snapshot().cloneCount, 1);
  EXPECT_FALSE(Exists(CopyIn(storage, busyPath)));
  EXPECT_TRUE(Marked(busyPath));

  // The next run tries it again.
  CloneRun nextRun(state, index, options, sink);
  state.Enqueue(busyPath, platform::FileSizeOf(busyPath), sink);
  EXPECT_EQ(nextRun.Step(), CloneStep::Copied);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(busyPath));
}

// Two runs stepped in turn, as the two clone threads do: every file is copied once, each
// run works from its own end, and both end when the queue is empty.
TEST_F(CloneRunTest, TwoRunsFromBothEndsCopyEveryFileOnce) {
  std::vector<std::string> sources;
  for (int i = 0; i < 9; ++i) sources.push_back(Queued("src/f" + std::to_string(i) + ".txt", std::to_string(i)));
  CloneRun fromTheEnd(state, index, options, sink, {}, QueueEnd::Last);
  EXPECT_EQ(run.Step(), CloneStep::Copied);
  EXPECT_EQ(fromTheEnd.Step(), CloneStep::Copied);
  EXPECT_THAT(state.QueuedPaths(), ElementsAre(sources[1], sources[2], sources[3], sources[4], sources[5], sources[6],
                                               sources[7]));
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

}  // namespace
}  // namespace replivo
