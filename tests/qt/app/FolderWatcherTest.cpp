#include "app/FolderWatcher.h"

#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FolderWatcherFixture.h"
#include "platform/FileSystem.h"
#include "support/PumpUntil.h"
#include "support/ScopedMount.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using replivo::testing::PumpUntil;
using replivo::testing::WriteFile;

class FolderWatcherTest : public testing::FolderWatcherFixture {
 protected:
  // Watches the listed folder, loses it as `lose` does, and activates again as the next
  // set-up of the monitor would; the event set is one of the program's, without deleted
  // folders.
  void ExpectStartedAgainAfterLosing(const std::string& listed, const std::function<void()>& lose) {
    MakeCountingWatcher();
    watcher->SetFolders({listed});
    watcher->SetEvents({neCreate, neUpdateItem});
    watcher->SetActive(true);
    // An intact watch is kept.
    watcher->ActivateInBackground();
    EXPECT_EQ(starts, 1);

    lose();
    // Time for the loss to be reported.
    PumpUntil([] { return false; }, 300);
    watcher->ActivateInBackground();
    ASSERT_TRUE(PumpUntil([&] { return watcher->Active(); }));
    EXPECT_EQ(starts, 2);
    WriteFile(listed + "/after.txt", "a");
    EXPECT_TRUE(PumpUntil([&] { return Got(neCreate, listed + "/after.txt"); }));
    for (const platform::WatchReport& report : received) EXPECT_NE(report.kind, neRmDir) << report.path1;
  }
  // The platform's watcher, counting its starts.
  void MakeCountingWatcher() {
    MakeWatcher([this](const std::vector<std::string>& folders, TShellNotifyEvents events, platform::WakeOwner wake,
                       const std::vector<std::string>& skipped, const platform::FolderFilter& excluded) {
      ++starts;
      return platform::StartChangeWatcher(folders, events, std::move(wake), skipped, excluded);
    });
  }

  std::atomic<int> starts = 0;
};

TEST_F(FolderWatcherTest, ReportsArriveInBatchesOnTheOwnersThreadInTheirOrder) {
  watcher->SetFolders({watched});
  watcher->SetActive(true);
  ASSERT_TRUE(watcher->Active());
  WriteFile(watched + "/first.txt", "1");
  WriteFile(watched + "/second.txt", "2");
  ASSERT_TRUE(PumpUntil([&] { return Got(neCreate, watched + "/first.txt") && Got(neCreate, watched + "/second.txt"); }));
  EXPECT_LT(IndexOf(neCreate, watched + "/first.txt"), IndexOf(neCreate, watched + "/second.txt"));
  for (QThread* thread : threads) EXPECT_EQ(thread, QThread::currentThread());
  for (std::size_t size : batches) {
    EXPECT_GT(size, 0u);
    EXPECT_LE(size, FolderWatcher::kBatchLimit);
  }
}

TEST_F(FolderWatcherTest, AnInactiveWatcherDeliversNothing) {
  // Another watcher of the folder tells when a change would have reached an owner: once
  // it has delivered the change and a later one, an active watcher would have too.
  FolderWatcher witness;
  std::vector<std::string> witnessed;
  witness.SetReportsHandler([&](std::vector<platform::WatchReport>& reports) {
    for (const platform::WatchReport& report : reports) witnessed.push_back(report.path1);
  });
  witness.SetFolders({watched});
  witness.SetActive(true);
  const auto changeDeliveredByNow = [&](const std::string& path) {
    WriteFile(path, "x");
    WriteFile(path + ".later", "x");
    return PumpUntil([&] { return std::count(witnessed.begin(), witnessed.end(), path + ".later") > 0; });
  };

  watcher->SetFolders({watched});
  EXPECT_FALSE(watcher->Active());
  ASSERT_TRUE(changeDeliveredByNow(watched + "/unseen.txt"));
  EXPECT_TRUE(received.empty());

  watcher->SetActive(true);
  watcher->SetActive(false);
  ASSERT_TRUE(changeDeliveredByNow(watched + "/unseen too.txt"));
  EXPECT_FALSE(Got(neCreate, watched + "/unseen too.txt"));
}

// The configuration takes effect at activation: the same one again leaves the running
// watch as it is, another one ends it.
TEST_F(FolderWatcherTest, OnlyAnotherConfigurationDeactivates) {
  const std::string other = folder / "other";
  std::filesystem::create_directories(other);
  const TShellNotifyEvents events{neCreate, neUpdateItem};
  struct Case {
    std::string name;
    std::function<void(FolderWatcher&)> set;
    bool deactivates;
  };
  const std::vector<Case> cases = {
      {"the same folders", [&](FolderWatcher& w) { w.SetFolders({watched}); }, false},
      {"the same skipped folders", [&](FolderWatcher& w) { w.SetSkippedFolders({watched + "/skipped"}); }, false},
      {"the same events", [&](FolderWatcher& w) { w.SetEvents(events); }, false},
      {"another folder", [&](FolderWatcher& w) { w.SetFolders({watched, other}); }, true},
      {"other skipped folders", [&](FolderWatcher& w) { w.SetSkippedFolders({watched + "/elsewhere"}); }, true},
      {"other events", [&](FolderWatcher& w) { w.SetEvents({neCreate}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    watcher->SetFolders({watched});
    watcher->SetSkippedFolders({watched + "/skipped"});
    watcher->SetEvents(events);
    watcher->SetActive(true);
    c.set(*watcher);
    EXPECT_EQ(watcher->Active(), !c.deactivates);
  }
}

// A watch that lost its listed folder sees nothing there any more: it is not kept, the
// next activation (as a set-up of the monitor asks for) starts another, which reports
// what changes there. The loss is seen even when the owner's event set leaves out deleted
// folders, and the owner is not told of deleted folders it did not ask for.
TEST_F(FolderWatcherTest, AWatchThatLostAListedFolderIsStartedAgain) {
  const std::string drive = folder / "drive";
  const std::string listed = drive + "/listed";
  std::filesystem::create_directories(listed + "/below");
  ExpectStartedAgainAfterLosing(listed, [&] {
    // With the folder it was in, which leaves nothing to watch for its return.
    std::filesystem::remove_all(drive);
    std::filesystem::create_directories(listed);
  });
}

// A watch whose drive went away looks out for it and takes up the drive plugged in there
// next: it is kept while the drive is away and after it is back, and the owner hears of
// both, whatever events it asked for.
TEST_F(FolderWatcherTest, AWatchWhoseDriveWentAndCameBackIsKept) {
  using Type = platform::WatchReport::Type;
  const std::string listed = folder / "drive";
  testing::ScopedMount drive;
  if (!drive.Mount("tmpfs", listed, "tmpfs", 0, "size=1m")) GTEST_SKIP() << "cannot mount here: " << drive.Error();
  MakeCountingWatcher();
  watcher->SetFolders({listed});
  watcher->SetEvents({neCreate, neUpdateItem});
  watcher->SetActive(true);
  const auto got = [&](Type type) {
    return std::any_of(received.begin(), received.end(),
                       [&](const platform::WatchReport& report) { return report.type == type && report.path1 == listed; });
  };

  drive.Detach();
  ASSERT_TRUE(PumpUntil([&] { return got(Type::FolderGone); }));
  watcher->ActivateInBackground();
  EXPECT_TRUE(watcher->WatchesEveryFolder());
  ASSERT_TRUE(drive.Mount("tmpfs", listed, "tmpfs", 0, "size=1m")) << drive.Error();
  ASSERT_TRUE(PumpUntil([&] { return got(Type::FolderBack); }));
  watcher->ActivateInBackground();
  EXPECT_TRUE(watcher->WatchesEveryFolder());
  WriteFile(listed + "/after.txt", "a");
  EXPECT_TRUE(PumpUntil([&] { return Got(neCreate, listed + "/after.txt"); }));
  EXPECT_EQ(starts, 1);
}

TEST_F(FolderWatcherTest, AnActivationThatFailsThrowsAndLeavesItInactive) {
  watcher->SetFolders({folder / "missing"});
  EXPECT_THROW(watcher->SetActive(true), platform::FileError);
  EXPECT_FALSE(watcher->Active());
}

// A large tree takes a watch per folder: the owner's thread goes on while they are made.
TEST_F(FolderWatcherTest, ABackgroundActivationEndsActiveAndReportsWhatChangesThen) {
  std::vector<std::pair<bool, QString>> ends;
  QObject::connect(watcher.get(), &FolderWatcher::ActivationEnded,
                   [&](bool active, const QString& error) { ends.emplace_back(active, error); });
  watcher->SetFolders({watched});
  watcher->ActivateInBackground();
  EXPECT_FALSE(watcher->Active());
  ASSERT_TRUE(PumpUntil([&] { return !ends.empty(); }));
  // Comparing the whole list checks the signal's values and also that it came only once.
  EXPECT_EQ(ends, (std::vector<std::pair<bool, QString>>{{true, QString()}}));
  EXPECT_TRUE(watcher->Active());
  EXPECT_FALSE(watcher->Activating());
  WriteFile(watched + "/after.txt", "a");
  EXPECT_TRUE(PumpUntil([&] { return Got(neCreate, watched + "/after.txt"); }));
}

TEST_F(FolderWatcherTest, ABackgroundActivationThatFailsSaysWhy) {
  std::vector<std::pair<bool, QString>> ends;
  QObject::connect(watcher.get(), &FolderWatcher::ActivationEnded,
                   [&](bool active, const QString& error) { ends.emplace_back(active, error); });
  watcher->SetFolders({folder / "missing"});
  watcher->ActivateInBackground();
  ASSERT_TRUE(PumpUntil([&] { return !ends.empty(); }));
  EXPECT_FALSE(ends[0].first);
  EXPECT_TRUE(ends[0].second.contains(QString::fromStdString(folder / "missing"))) << ends[0].second.toStdString();
  EXPECT_FALSE(watcher->Active());
}

TEST_F(FolderWatcherTest, ABackgroundActivationOvertakenByADeactivationIsDropped) {
  int ends = 0;
  QObject::connect(watcher.get(), &FolderWatcher::ActivationEnded, [&] { ++ends; });
  watcher->SetFolders({watched});
  watcher->ActivateInBackground();
  // The event loop has not run since the activation began, so the deactivation comes before any
  // end the loop could deliver.
  watcher->SetActive(false);
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(ends, 0);
  EXPECT_FALSE(watcher->Active());
  EXPECT_FALSE(watcher->Activating());
}

}  // namespace
}  // namespace replivo
