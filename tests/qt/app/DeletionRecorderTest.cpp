// The recorder on a thread of its own, as the controller runs it, with the real change
// marks and real storage folders.
#include "app/DeletionRecorder.h"

#include <QCoreApplication>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/common/HistoryRecord.h"
#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using replivo::testing::Exists;
using replivo::testing::PumpUntil;
using replivo::testing::ReadFile;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

class DeletionRecorderTest : public ::testing::Test {
 protected:
  DeletionRecorderTest() {
    replivo::testing::CoreApplication();
    options.Set({.storageFolder = storage});
    recorder.moveToThread(&thread);
    thread.start();
  }
  ~DeletionRecorderTest() override {
    EndRecorder();
  }
  // As the controller ends it: a last pass, then the thread goes.
  void EndRecorder() {
    if (!thread.isRunning()) return;
    QMetaObject::invokeMethod(&recorder, [this] { recorder.RecordBeforeTheEnd(); }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }
  // Every pass asked for so far has run: the recorder's thread took its calls in order.
  void PassesRan() { QMetaObject::invokeMethod(&recorder, [] {}, Qt::BlockingQueuedConnection); }
  std::vector<std::string> DeletedIn(const std::string& storageFolder, const std::string& sourceFolder) const {
    const std::string record = storageFolder + "/.replivo-versions" + sourceFolder + "/.replivo-history";
    std::vector<std::string> names;
    if (!Exists(record)) return names;
    for (const platform::HistoryEntry& entry : platform::ParseHistory(ReadFile(record))) {
      if (entry.event == platform::HistoryEvent::Deleted) names.push_back(entry.name);
    }
    return names;
  }
  std::vector<std::string> Log() {
    std::vector<std::string> lines = log.TakeAll();
    seen.insert(seen.end(), lines.begin(), lines.end());
    return seen;
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string source = folder / "home";
  LogBuffer log;
  std::vector<std::string> seen;
  std::unique_ptr<ChangeMarks> index = OpenChangeMarks(folder.path(), [this](const std::string& line) { log.Log(line); });
  SharedCloneOptions options;
  QThread thread;
  // It looks for a missing storage folder every few milliseconds, not every few seconds.
  DeletionRecorder recorder{*index, options, log, std::chrono::milliseconds(10)};
};

TEST_F(DeletionRecorderTest, HandedDeletionsAreWrittenToTheHistoryOfTheirFolders) {
  WriteFile(storage + source + "/a.txt", "copy");
  WriteFile(storage + source + "/docs/b.txt", "copy");
  const std::int64_t atNs = platform::HistoryNowNs();
  recorder.Hand({source + "/a.txt", source + "/docs/b.txt", source + "/never-copied.txt"}, atNs);
  recorder.Hand({source + "/docs"}, atNs + 1'000'000);

  ASSERT_TRUE(PumpUntil([&] { return DeletedIn(storage, source) == std::vector<std::string>{"a.txt", "docs"}; }))
      << ::testing::PrintToString(DeletedIn(storage, source));
  EXPECT_THAT(DeletedIn(storage, source + "/docs"), ElementsAre("b.txt"));
  const std::vector<platform::HistoryEntry> top =
      platform::ParseHistory(ReadFile(storage + "/.replivo-versions" + source + "/.replivo-history"));
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].atNs, atNs);
  EXPECT_EQ(top[1].atNs, atNs + 1'000'000);
  EXPECT_THAT(Log(), IsEmpty());
}

// An unplugged storage drive: the deletions wait for it, and are written once it is back.
TEST_F(DeletionRecorderTest, DeletionsWaitForAMissingStorageFolder) {
  const std::string later = folder / "later";
  options.Set({.storageFolder = later});
  recorder.Hand({source + "/a.txt"}, platform::HistoryNowNs());
  PassesRan();
  EXPECT_FALSE(Exists(later));

  // Back with its copies all at once, as a drive plugged in again: never seen half made.
  const std::string drive = folder / "drive";
  WriteFile(drive + source + "/a.txt", "copy");
  std::filesystem::rename(drive, later);
  EXPECT_TRUE(PumpUntil([&] { return DeletedIn(later, source) == std::vector<std::string>{"a.txt"}; }));
}

// Deletions beyond the bound are left to the next scan, which the log says, once.
TEST_F(DeletionRecorderTest, BeyondTheBoundDeletionsAreLeftToTheNextScan) {
  options.Set({.storageFolder = folder / "later"});
  std::vector<std::string> many(DeletionRecorder::kMostWaiting, source + "/a.txt");
  recorder.Hand(many, platform::HistoryNowNs());
  PassesRan();
  EXPECT_THAT(Log(), IsEmpty());
  recorder.Hand({source + "/b.txt"}, platform::HistoryNowNs());
  recorder.Hand({source + "/c.txt"}, platform::HistoryNowNs());
  PassesRan();
  const std::vector<std::string> lines = Log();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::HasSubstr("the next scan of the watched folders records the rest"));
}

}  // namespace
}  // namespace replivo
