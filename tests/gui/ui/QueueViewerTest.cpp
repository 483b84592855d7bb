// The queue viewer on its own, over a queue the test holds: what it shows, and how it keeps
// up with the queue while it is open. Its second's wait is timed out, not waited out.
#include "ui/QueueViewer.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "WindowTestSupport.h"

namespace replivo {
namespace {

using testing::TimeOut;

class QueueViewerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  // The queue changes as the engine changes it: to another version.
  void Change(std::vector<std::string> paths) {
    queued = std::move(paths);
    ++version;
  }
  QTimer& Refresh() const { return *viewer.findChild<QTimer*>("RefreshTimer"); }

  std::vector<std::string> queued;
  std::uint64_t version = 1;
  int reads = 0;  // of the queue, by the viewer
  QueueViewer viewer{[this] {
    ++reads;
    return QueueViewer::Contents{queued, version};
  }};
};

TEST_F(QueueViewerTest, ShowsThePathsInTheQueuesOrderWithTheirCount) {
  struct Case {
    std::vector<std::string> paths;
    QString list;
    QString count;
  };
  const std::vector<Case> cases = {
      {{"/b", "/a", "/c d"}, "/b\n/a\n/c d", "3 files wait to be copied:"},
      {{"/only"}, "/only", "1 file waits to be copied:"},
      {{}, "", "The queue is empty: every change has been copied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count.toStdString());
    Change(c.paths);
    viewer.ShowQueue();
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.CueList->toPlainText(), c.list);
    EXPECT_EQ(viewer.CountLine->text(), c.count);
  }
}

// However often the queue changes, the open viewer reads it once for the lot, within a
// second; a version it shows already asks for nothing.
TEST_F(QueueViewerTest, WhileOpenABurstOfChangesIsShownAtOneReadWithinASecond) {
  Change({"/a"});
  viewer.ShowQueue();
  ASSERT_EQ(reads, 1);
  viewer.QueueChanged(version);
  EXPECT_FALSE(Refresh().isActive()) << "the version shown asked for a refresh";

  for (const char* path : {"/b", "/c", "/d"}) {
    std::vector<std::string> more = queued;
    more.push_back(path);
    Change(more);
    viewer.QueueChanged(version);
  }
  EXPECT_EQ(reads, 1) << "read at every change";
  EXPECT_EQ(viewer.CueList->toPlainText(), "/a");
  EXPECT_LE(Refresh().interval(), 1000);
  ASSERT_TRUE(TimeOut(Refresh()));
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(viewer.CueList->toPlainText(), "/a\n/b\n/c\n/d");
  EXPECT_EQ(viewer.CountLine->text(), "4 files wait to be copied:");
}

// A closed viewer reads nothing: not at a change, nor at the end of a wait begun while it
// was open. Opened again, it shows the queue as it is then.
TEST_F(QueueViewerTest, AClosedViewerIsLeftAloneUntilItIsOpenedAgain) {
  Change({"/a"});
  viewer.ShowQueue();
  Change({"/a", "/b"});
  viewer.QueueChanged(version);
  viewer.close();
  ASSERT_TRUE(TimeOut(Refresh()));
  Change({"/a", "/b", "/c"});
  viewer.QueueChanged(version);
  EXPECT_FALSE(Refresh().isActive());
  EXPECT_EQ(reads, 1);

  viewer.ShowQueue();
  EXPECT_EQ(viewer.CueList->toPlainText(), "/a\n/b\n/c");
}

}  // namespace
}  // namespace replivo
