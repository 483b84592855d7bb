/*
 * Checks the list format in memory first and then through real files in a temporary folder. The
 * parameterized cases run the same texts through ParseListText and through a ListTextReader fed in
 * two pieces, so both ways of reading must agree. The file tests save and load plain lists and a
 * FileQueue, compare the exact bytes, and require that a failure throws FileError and changes
 * neither the list in memory nor what is on disk.
 */
#include "engine/ListFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FileQueue.h"
#include "platform/FileSystem.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::NamesIn;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// One text and the entries expected from it; both tests of the suite below run on each case.
struct ReadCase {
  std::string text;
  std::vector<std::string> entries;
};

class ListTextReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ListTextReading, SplitsLinesAsTheFormatSays) {
  EXPECT_EQ(ParseListText(GetParam().text), GetParam().entries);
}

// A reader fed in two pieces, cut at every place, reads the same entries: a CR at the end
// of one piece and the LF at the start of the next are still one line end.
TEST_P(ListTextReading, ReadsTheSameWhereverTheTextIsCut) {
  const std::string& text = GetParam().text;
  // Both ends are included, so the first or the second piece may be empty. For "a\r\n" the cuts
  // are 0 to 3, and cut 2 falls between CR and LF.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    std::vector<std::string> entries;
    ListTextReader reader([&](std::string_view entry) { entries.emplace_back(entry); });
    reader.Feed(std::string_view(text).substr(0, cut));
    reader.Feed(std::string_view(text).substr(cut));
    // A last line without a line end is complete only now: in "a\r\nb" nothing in the fed text
    // says that "b" is over.
    reader.Finish();
    EXPECT_EQ(entries, GetParam().entries) << "cut at " << cut;
  }
}

// Only CR followed by LF is one line end: "a\n\rb" has two and gives an empty entry between, and
// in "a\r\r\n" the first CR ends "a" and the pair ends an empty line. A line end at the very end
// opens no further entry. A NUL ends the whole text but keeps what stands before it, so "b" is
// read and "c" and "d" are not; those strings are built with a length because a plain literal
// would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListTextReading,
    ::testing::Values(ReadCase{"", {}}, ReadCase{"a", {"a"}}, ReadCase{"a\r\n", {"a"}},
                      ReadCase{"a\r\nb", {"a", "b"}}, ReadCase{"a\rb\nc\r\n", {"a", "b", "c"}},
                      ReadCase{"\r\n", {""}}, ReadCase{"\n\n", {"", ""}},
                      ReadCase{"a\r\n\r\nb\r\n", {"a", "", "b"}}, ReadCase{"a\n\rb", {"a", "", "b"}},
                      ReadCase{"a\r\r\n", {"a", ""}}, ReadCase{"a\r", {"a"}},
                      ReadCase{std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
                      ReadCase{std::string("\0a\r\n", 4), {}},
                      ReadCase{"  spaced \t\r\n", {"  spaced \t"}}));

TEST(ListFileTest, WritesEveryEntryWithCrLfAndAnEmptyListAsAnEmptyFile) {
  TempFolder folder;
  SaveListFile({"/home/ann/a.txt", "", "C:\\x"}, folder / "list.dat");
  EXPECT_EQ(ReadFile(folder / "list.dat"), "/home/ann/a.txt\r\n\r\nC:\\x\r\n");
  // Saved over the earlier list. No entries give zero bytes, while a single empty entry would give
  // one CR LF.
  SaveListFile({}, folder / "list.dat");
  EXPECT_EQ(ReadFile(folder / "list.dat"), "");
  EXPECT_THAT(NamesIn(folder.path()), ElementsAre("list.dat"));  // no temporary file is left
}

TEST(ListFileTest, SavedListReadsBackUnchanged) {
  TempFolder folder;
  const std::vector<std::string> entries = {"/a b/c", "", "/\xC3\xA9t\xC3\xA9", "x"};
  SaveListFile(entries, folder / "list.dat");
  // Starts filled, so a load that appended instead of replacing would fail the comparison.
  std::vector<std::string> loaded = {"something old"};
  LoadListFile(loaded, folder / "list.dat");
  EXPECT_EQ(loaded, entries);
}

TEST(ListFileTest, FailedSaveNamesTheFileAndTheReasonAndLeavesNoTrace) {
  TempFolder folder;
  WriteFile(folder / "plain", "not a folder");
  try {
    SaveListFile({"a"}, folder / "plain/list.dat");
    FAIL() << "saving into a file as if it were a folder succeeded";
  } catch (const platform::FileError& failure) {
    // The reason is the POSIX text for a path that runs through a plain file, so the message holds
    // only on such systems.
    EXPECT_EQ(std::string(failure.what()),
              "Cannot create file \"" + folder / "plain/list.dat" + "\". Not a directory");
  }

  // A folder in the list file's place cannot be replaced: it stays, and no temporary file.
  WriteFile(folder / "taken/inside", "kept");
  EXPECT_THROW(SaveListFile({"a"}, folder / "taken"), platform::FileError);
  EXPECT_EQ(ReadFile(folder / "taken/inside"), "kept");
  // Only the two names set up by the test remain at the top level, so the failed replacement has
  // cleaned up after itself.
  EXPECT_THAT(NamesIn(folder.path()), ElementsAre("plain", "taken"));
}

TEST(ListFileTest, FailedLoadLeavesTheListUntouched) {
  TempFolder folder;
  std::vector<std::string> list = {"keep me"};
  try {
    LoadListFile(list, folder / "missing.dat");
    FAIL() << "loading a missing file succeeded";
  } catch (const platform::FileError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot open file \"" + folder / "missing.dat" + "\". No such file or directory");
  }
  EXPECT_THROW(LoadListFile(list, folder.path()), platform::FileError);  // a folder
  // Neither failure emptied the list first or left part of a file in it.
  EXPECT_THAT(list, ElementsAre("keep me"));

  FileQueue queue("");
  queue.Add("/queued");
  EXPECT_THROW(LoadListFile(queue, folder / "missing.dat"), platform::FileError);
  EXPECT_THAT(queue.Paths(), ElementsAre("/queued"));
}

TEST(ListFileTest, LoadingAQueueSortsAndDropsExactDuplicates) {
  TempFolder folder;
  WriteFile(folder / "queue.dat", "/b\r\n/a\r\n/B\r\n/a\r\n\r\n/c");
  FileQueue queue("");
  queue.Add("/replaced");
  LoadListFile(queue, folder / "queue.dat");
  // Six lines give five paths: the second "/a" goes, but "/B" and "/b" both stay, as only exact
  // duplicates count. The order ignores case first, since in plain byte order "/B" would come
  // before "/a"; the empty entry sorts first, and "/replaced" is gone.
  EXPECT_THAT(queue.Paths(), ElementsAre("", "/a", "/B", "/b", "/c"));
}

TEST(ListFileTest, ReadsFilesLargerThanOneReadPiece) {
  TempFolder folder;
  std::vector<std::string> entries;
  // About 1.97 million bytes in all. The number in each path makes a lost, repeated or broken
  // entry at the edge of a read piece visible.
  for (int i = 0; i < 60000; ++i) entries.push_back("/home/ann/folder " + std::to_string(i) + "/file.txt");
  SaveListFile(entries, folder / "big.dat");
  std::vector<std::string> loaded;
  LoadListFile(loaded, folder / "big.dat");
  EXPECT_EQ(loaded, entries);
}

}  // namespace
}  // namespace replivo
