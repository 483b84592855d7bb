#include "engine/CloneIndex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::TempFolder;
using testing::WriteFile;

struct IndexFixture : ::testing::Test {
  CloneIndex::LogLine Recorder() {
    return [this](const std::string& line) { log.push_back(line); };
  }
  TempFolder folder;
  std::vector<std::string> log;
};

const platform::FileStamp kStamp{1234, 1'700'000'000'123'456'789, 42};

TEST_F(IndexFixture, AFileIsMarkedUntilItsCopyIsRecordedAndAgainWhenItChanges) {
  CloneIndex index(folder / "clone-index.db", Recorder());
  EXPECT_TRUE(index.IsMarked("/home/ann/a.txt", kStamp));
  index.ClearMark("/home/ann/a.txt", kStamp);
  EXPECT_FALSE(index.IsMarked("/home/ann/a.txt", kStamp));
  EXPECT_TRUE(index.IsMarked("/home/ann/A.txt", kStamp));  // another file

  platform::FileStamp changed = kStamp;
  changed.size += 1;
  EXPECT_TRUE(index.IsMarked("/home/ann/a.txt", changed));
  changed = kStamp;
  changed.modifiedNs += 1;
  EXPECT_TRUE(index.IsMarked("/home/ann/a.txt", changed));
  changed = kStamp;
  changed.inode += 1;  // replaced by another file of the same size and time
  EXPECT_TRUE(index.IsMarked("/home/ann/a.txt", changed));
  EXPECT_THAT(log, IsEmpty());
}

TEST_F(IndexFixture, KeepsItsRecordsAcrossRuns) {
  const std::string invalidUtf8Path = "/data/\xFF\xFE.bin";
  {
    CloneIndex index(folder / "clone-index.db", Recorder());
    index.ClearMark(invalidUtf8Path, kStamp);
  }
  CloneIndex index(folder / "clone-index.db", Recorder());
  EXPECT_FALSE(index.IsMarked(invalidUtf8Path, kStamp));
  EXPECT_THAT(log, IsEmpty());
}

TEST_F(IndexFixture, ADamagedIndexIsLoggedAndMadeAnew) {
  WriteFile(folder / "clone-index.db", std::string(8192, 'x'));
  CloneIndex index(folder / "clone-index.db", Recorder());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], HasSubstr("The clone index \"" + folder / "clone-index.db" + "\" is damaged"));
  EXPECT_TRUE(index.IsMarked("/a", kStamp));
  index.ClearMark("/a", kStamp);
  EXPECT_FALSE(index.IsMarked("/a", kStamp));
}

TEST_F(IndexFixture, AnIndexThatCannotBeOpenedMarksEveryFile) {
  CloneIndex index(folder / "no such folder/clone-index.db", Recorder());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], HasSubstr("Cannot use the clone index \"" + folder / "no such folder/clone-index.db"));
  index.ClearMark("/a", kStamp);
  EXPECT_TRUE(index.IsMarked("/a", kStamp));
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace replivo
