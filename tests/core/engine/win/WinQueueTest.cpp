// The queue and the list files under the Windows rules: the system's collation with case
// ignored, and paths that collate equal are one file.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineState.h"
#include "engine/FileQueue.h"
#include "engine/QueueFile.h"
#include "platform/PathCollation.h"
#include "engine/PathMapping.h"
#include "platform/Locale.h"
#include "platform/win/WinText.h"
#include "support/RecordingSink.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using testing::TempFolder;
using testing::WriteFile;

// AppendSortKey adds to the end of the string it is given, so the key starts out empty here. The
// terminating zero byte is part of the result.
std::string KeyOf(const platform::PathCollation& collation, std::string_view path) {
  std::string key;
  collation.AppendSortKey(path, key);
  return key;
}

// The system's own comparison of two paths, as the keys must order them.
int SystemCompare(const std::string& a, const std::string& b) {
  const std::wstring wa = platform::Wide(a);
  const std::wstring wb = platform::Wide(b);
  const int result = CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, wa.c_str(), static_cast<int>(wa.size()),
                                     wb.c_str(), static_cast<int>(wb.size()), nullptr, nullptr, 0);
  // CompareStringEx answers 1, 2 or 3 for less, equal and greater. Taking away CSTR_EQUAL, which
  // is 2, gives -1, 0 or 1 in the manner of strcmp.
  return result - CSTR_EQUAL;
}

// Brings a result down to -1, 0 or 1, because strcmp promises only the sign: -7 becomes 0 - 1 =
// -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// Compares each of the 15 paths with all 15, itself included, so both directions of every pair are
// checked. The list mixes letter case, spaces, hyphens, digits, an umlaut in both cases and
// different folders, where a plain byte comparison would order differently.
TEST(WinCollationTest, KeysOrderPathsAsTheSystemComparesThem) {
  const platform::PathCollation collation(platform::UserCollationLocale());
  const std::vector<std::string> paths = {
      "C:\\Data\\a.txt",    "C:\\Data\\B.txt",  "c:\\data\\A.TXT",    "C:\\Data\\b.txt", "C:\\Data\\a b.txt",
      "C:\\Data\\a-b.txt",  "C:\\Data\\a1.txt", "C:\\Data\\a10.txt",  "C:\\Data\\a2.txt", "C:\\Data\\\xc3\xa4.txt",
      "C:\\Data\\z.txt",    "C:\\Data\\\xc3\x84.txt", "C:\\Data\\Sub\\a.txt", "C:\\Data_\\a.txt", "D:\\a.txt",
  };
  for (const std::string& a : paths) {
    const std::string keyA = KeyOf(collation, a);
    ASSERT_FALSE(keyA.empty());
    EXPECT_EQ(keyA.back(), '\0') << a;
    // The only zero byte is the last one. A zero further in would make strcmp stop early and take
    // different keys for equal.
    EXPECT_EQ(keyA.find('\0'), keyA.size() - 1) << a;
    for (const std::string& b : paths) {
      const int byKeys = Sign(std::strcmp(keyA.c_str(), KeyOf(collation, b).c_str()));
      EXPECT_EQ(byKeys, Sign(SystemCompare(a, b))) << a << " / " << b;
    }
  }
}

TEST(WinCollationTest, LetterCaseIsIgnoredAndAnUnknownLocaleIsTheInvariantOne) {
  const platform::PathCollation invariant("");
  EXPECT_EQ(KeyOf(invariant, "C:\\Data\\Report.doc"), KeyOf(invariant, "c:\\DATA\\report.DOC"));
  EXPECT_NE(KeyOf(invariant, "C:\\Data\\a.doc"), KeyOf(invariant, "C:\\Data\\b.doc"));
  // A locale name the system does not know must give the same key as the empty name, not a
  // failure.
  EXPECT_EQ(KeyOf(platform::PathCollation("xx_NOWHERE"), "C:\\b"), KeyOf(invariant, "C:\\b"));
  // Bytes that are no UTF-8 still make a key.
  EXPECT_FALSE(KeyOf(invariant, "C:\\\xff\xfe").empty());
  // An empty path still has a key, which is the terminator alone.
  EXPECT_EQ(KeyOf(invariant, ""), std::string(1, '\0'));
}

TEST(WinQueueTest, PathsThatCollateEqualAreOneEntry) {
  FileQueue queue(platform::UserCollationLocale());
  EXPECT_TRUE(queue.Add("C:\\Data\\b.txt"));
  EXPECT_TRUE(queue.Add("C:\\Data\\A.txt"));
  EXPECT_FALSE(queue.Add("c:\\data\\a.TXT"));
  EXPECT_FALSE(queue.Add("C:\\DATA\\B.TXT"));
  EXPECT_TRUE(queue.Contains("c:\\data\\B.txt"));
  // The order is that of the collation, not of the adding, and the spelling added first is the one
  // kept: A.txt stays although a.TXT was offered later.
  EXPECT_THAT(queue.Paths(), ElementsAre("C:\\Data\\A.txt", "C:\\Data\\b.txt"));
  // Removing works by collation too, so a third spelling takes out the entry stored as A.txt.
  EXPECT_TRUE(queue.Remove("C:\\DATA\\a.txt"));
  EXPECT_THAT(queue.Paths(), ElementsAre("C:\\Data\\b.txt"));
}

TEST(WinQueueTest, AQueueFileLoadsSortedWithOneEntryPerFile) {
  TempFolder folder;
  WriteFile(folder / "queue.dat", "C:\\b\r\nC:\\a\r\nC:\\B\r\nc:\\A\r\nC:\\c\r\n");
  FileQueue queue(platform::UserCollationLocale());
  LoadListFile(queue, folder / "queue.dat");
  // Five lines name three files. Which spelling of a doubled file survives is left open, but the
  // order and the count are not.
  EXPECT_THAT(queue.Paths(), ElementsAre(AnyOf("C:\\a", "c:\\A"), AnyOf("C:\\b", "C:\\B"), "C:\\c"));
  SaveListFile(queue.Paths(), folder / "saved.dat");
  std::vector<std::string> saved;
  // Reading the saved file into a plain vector checks its lines one by one, in order, without a
  // queue sorting them or dropping doubles.
  LoadListFile(saved, folder / "saved.dat");
  EXPECT_EQ(saved, queue.Paths());
}

TEST(WinQueueTest, TheEngineCountsAFileQueuedUnderAnotherSpellingOnce) {
  EngineState state(platform::UserCollationLocale());
  testing::RecordingSink sink;
  EXPECT_EQ(state.Enqueue("C:\\Data\\a.txt", 10, sink), EnqueueResult::Added);
  EXPECT_EQ(state.Enqueue("C:\\DATA\\A.TXT", 20, sink), EnqueueResult::AlreadyQueued);
  EXPECT_EQ(state.QueueCount(), 1u);
  // The refused entry must not touch the total: it stays 10, and becomes neither 20 nor 30.
  EXPECT_EQ(state.Snapshot().queueSize, 10);
}

TEST(WinPathRulesTest, TheNativeRulesAreTheWindowsRules) {
  EXPECT_EQ(FileNameOf("C:\\Data/Sub\\report.doc"), "report.doc");
  // A drive's colon ends the folder part as well, even with no slash after it.
  EXPECT_EQ(FileNameOf("C:report.doc"), "report.doc");
  // Both kinds of slash separate, the drive is the first part, and the file name is not among the
  // parts.
  EXPECT_THAT(SplitPath("C:\\Data/Sub\\report.doc"), ElementsAre("C:", "Data", "Sub"));
  const StorageMapping mapping = MapToStorage("D:\\Backup", "C:\\Data/Sub\\report.doc");
  EXPECT_FALSE(mapping.refused);
  // The drive of the source is dropped, and the forward slash comes out as a backslash.
  EXPECT_EQ(mapping.targetText, "D:\\Backup\\Data\\Sub\\report.doc");
  EXPECT_TRUE(IsInsideFolder("D:\\Backup\\Data\\x.txt", "D:\\Backup"));
  // The folder's name must end at a separator: Backups begins with the same letters as Backup but
  // is another folder.
  EXPECT_FALSE(IsInsideFolder("D:\\Backups\\x.txt", "D:\\Backup"));
}

}  // namespace
}  // namespace replivo
