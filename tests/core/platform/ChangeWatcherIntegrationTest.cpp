// The system's watcher where the kernel's limits and real time come in: a queue of
// events that overflows, and a modification held back until its second is over. Labelled
// "integration": one makes tens of thousands of changes, the other waits out a second.
#include "platform/ChangeWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/WatcherFixture.h"

namespace replivo::platform {
namespace {

using replivo::testing::Change;
using replivo::testing::Describe;
using replivo::testing::TempFolder;
using replivo::testing::WatcherFixture;
using replivo::testing::WriteFile;
using replivo::testing::WrittenStillOpen;
using Type = WatchReport::Type;

void MakeFolder(const std::string& path) { std::filesystem::create_directories(path); }

class ChangeWatcherTest : public WatcherFixture {
 protected:
  ChangeWatcherTest() : WatcherFixture(std::chrono::seconds(5)) {}
};

TEST_F(ChangeWatcherTest, AHeldBackModificationIsReportedOnceItsSecondIsOver) {
  Start({root_.path()}, {neUpdateItem});
  const std::string file = root_ / "open-file";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "a", 1), 1);
  ASSERT_TRUE(WaitFor(WrittenStillOpen(file))) << Describe(reports_);
  // Held back, as it comes within a second of the first; reported once the second is over.
  ASSERT_EQ(write(fd, "b", 1), 1);
  EXPECT_TRUE(WaitFor([&](const WatchReport&) {
    return std::count(reports_.begin(), reports_.end(), WrittenStillOpen(file)) == 2;
  })) << Describe(reports_);
  // Only the close tells that the writer is done with it.
  EXPECT_EQ(std::count(reports_.begin(), reports_.end(), Change(neUpdateItem, file)), 0) << Describe(reports_);
  close(fd);
  EXPECT_TRUE(WaitFor(Change(neUpdateItem, file))) << Describe(reports_);
}

// The kernel's queue holds a fixed number of events; an owner that stops taking them for
// long enough makes it overflow, here by blocking the watcher's thread in its wake-up.
int KernelQueueLength() {
  std::ifstream file("/proc/sys/fs/inotify/max_queued_events");
  int length = 0;
  file >> length;
  return length;
}

TEST_F(ChangeWatcherTest, AnOverflowReportsEveryListedFolderAndWatchingGoesOn) {
  const int queueLength = KernelQueueLength();
  if (queueLength <= 0 || queueLength > 200000) GTEST_SKIP() << "kernel queue " << queueLength;
  TempFolder second;
  Start({root_.path(), second.path()}, {neCreate, neUpdateDir});
  HoldWakeUps();
  WriteFile(root_ / "first", "");
  WaitUntilHeld();
  for (int link = 0; link <= queueLength; ++link) {
    ASSERT_EQ(symlink("x", (root_ / ("link" + std::to_string(link))).c_str()), 0);
  }
  // Made after the kernel lost events: its watch must come from the recovery.
  MakeFolder(second / "lost");
  Release();

  ExpectInOrder({Change(neUpdateDir, root_.path()), Change(neUpdateDir, second.path())});
  const auto overflow = std::find_if(reports_.begin(), reports_.end(), [](const WatchReport& r) {
    return r.type == Type::Overflow;
  });
  ASSERT_NE(overflow, reports_.end()) << "no overflow reported";
  // What the overflow cost is reported right after it, for every listed folder.
  EXPECT_EQ(std::vector<WatchReport>(overflow + 1, reports_.end()),
            (std::vector<WatchReport>{Change(neUpdateDir, root_.path()),
                                      Change(neUpdateDir, second.path())}));

  WriteFile(second / "lost/after", "");
  ExpectInOrder({Change(neCreate, second / "lost/after")});
}

}  // namespace
}  // namespace replivo::platform
