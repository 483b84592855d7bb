/*
 * Checks a queue of paths that is kept sorted by ICU collation for a locale, with ties broken by
 * comparing bytes. The fixed cases add a few paths in scrambled order and compare the whole list
 * from Paths(), so a wrong position, a lost entry and a duplicate all fail the same way. The last
 * test builds its expected list with ICU directly and holds both ways of filling the queue against
 * it.
 */
#include "engine/FileQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace replivo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The result of Add is dropped, so a path repeated in the list does not fail here; tests about
// duplicates call Add themselves.
FileQueue QueueOf(const std::string& locale, const std::vector<std::string>& paths) {
  FileQueue queue(locale);
  for (const std::string& path : paths) queue.Add(path);
  return queue;
}

TEST(FileQueueTest, OrdersByLocaleIgnoringCaseThenByBytes) {
  // Digits compare one by one, not as numbers, so "10.txt" comes before "9.txt". "/Data/a.txt"
  // ties with "/data/A.txt" and "/data/a.txt" and leads them because 'D' (0x44) is a smaller byte
  // than 'd' (0x64).
  const FileQueue queue = QueueOf("", {"/data/b.txt", "/data/A.txt", "/data/a.txt", "/data/B.txt",
                                       "/Data/a.txt", "/data/_x.txt", "/data/10.txt", "/data/9.txt"});
  // Case never separates two paths: "A.txt" and "a.txt" are neighbours, ordered by bytes.
  EXPECT_THAT(queue.Paths(), ElementsAre("/data/_x.txt", "/data/10.txt", "/data/9.txt", "/Data/a.txt",
                                         "/data/A.txt", "/data/a.txt", "/data/B.txt", "/data/b.txt"));
  EXPECT_EQ(queue.First(), "/data/_x.txt");
}

TEST(FileQueueTest, OnlyByteIdenticalPathsAreDuplicates) {
  FileQueue queue("");
  EXPECT_TRUE(queue.Add("/home/ann/Doc.txt"));
  EXPECT_FALSE(queue.Add("/home/ann/Doc.txt"));
  EXPECT_TRUE(queue.Add("/home/ann/doc.txt"));  // another file on a case-sensitive file system
  EXPECT_TRUE(queue.Add("/home/ann/doc.txt "));
  EXPECT_EQ(queue.Count(), 3u);
  EXPECT_TRUE(queue.Contains("/home/ann/doc.txt"));
  EXPECT_FALSE(queue.Contains("/home/ann/DOC.txt"));
}

TEST(FileQueueTest, AccentsCountAtSecondaryStrength) {
  // If accents were ignored too, all three would tie and bytes would put the capital "R" first;
  // "/resume" leads only because the accent outranks case.
  const FileQueue queue = QueueOf("", {"/r\xC3\xA9sum\xC3\xA9", "/resume", "/R\xC3\xA9sum\xC3\xA9"});
  EXPECT_THAT(queue.Paths(), ElementsAre("/resume", "/R\xC3\xA9sum\xC3\xA9", "/r\xC3\xA9sum\xC3\xA9"));
}

TEST(FileQueueTest, FollowsTheUsersLocale) {
  const std::string aUmlaut = "/\xC3\xA4.txt";  // "ä" sorts with "a" in German, after "z" in Swedish
  EXPECT_THAT(QueueOf("de_DE", {"/z.txt", aUmlaut, "/b.txt"}).Paths(), ElementsAre(aUmlaut, "/b.txt", "/z.txt"));
  EXPECT_THAT(QueueOf("sv_SE", {"/z.txt", aUmlaut, "/b.txt"}).Paths(), ElementsAre("/b.txt", "/z.txt", aUmlaut));
}

TEST(FileQueueTest, KeepsPathsThatAreNotValidUtf8Apart) {
  FileQueue queue("");
  // ICU reads either stray byte as the replacement character, so collation alone would call these
  // two paths equal; the byte comparison tells them apart.
  EXPECT_TRUE(queue.Add("/data/\xFF.txt"));
  EXPECT_TRUE(queue.Add("/data/\xFE.txt"));
  EXPECT_FALSE(queue.Add("/data/\xFF.txt"));
  EXPECT_TRUE(queue.Remove("/data/\xFE.txt"));
  EXPECT_THAT(queue.Paths(), ElementsAre("/data/\xFF.txt"));
}

TEST(FileQueueTest, RemovesOnlyTheExactPath) {
  FileQueue queue = QueueOf("", {"/a/x.txt", "/a/X.txt", "/a/y.txt"});
  EXPECT_FALSE(queue.Remove("/a/z.txt"));
  // "/a/x.txt" collates equal to this path, so a removal that went by collation alone could take
  // the wrong entry.
  EXPECT_TRUE(queue.Remove("/a/X.txt"));
  EXPECT_FALSE(queue.Remove("/a/X.txt"));
  EXPECT_THAT(queue.Paths(), ElementsAre("/a/x.txt", "/a/y.txt"));
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
}

TEST(FileQueueTest, EmptyPathIsAnEntryThatComesFirst) {
  const FileQueue queue = QueueOf("", {"/a", "", "/"});
  EXPECT_THAT(queue.Paths(), ElementsAre("", "/", "/a"));
}

// The order checked against ICU's own comparison of the same paths, for many random paths
// built from a small alphabet that makes ties, case and accent differences frequent.
TEST(FileQueueTest, MatchesIcuCollationOnRandomPathsAddedOneByOneOrInABatch) {
  // The fixed seed, with plain modulo below, yields the same paths on every run, so a failure can
  // be repeated.
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {"a", "A", "b", "B", "\xC3\xA9", "e", "E", "/", ".", "-", "1", "2", "_"};
  std::vector<std::string> paths;
  for (int i = 0; i < 3000; ++i) {
    std::string path = "/";
    // One to eight pieces: about 375 of the 3000 paths have a single piece, and only 13 such paths
    // exist, so duplicates are plentiful.
    const int length = 1 + static_cast<int>(random() % 8);
    for (int j = 0; j < length; ++j) path += pieces[random() % pieces.size()];
    paths.push_back(path);
  }

  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open("", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  ucol_setStrength(collator, UCOL_SECONDARY);
  std::vector<std::string> expected = paths;
  std::sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
    UErrorCode error = U_ZERO_ERROR;
    const UCollationResult order = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()),
                                                    b.data(), static_cast<int32_t>(b.size()), &error);
    // Only byte-identical paths are left equal, which places duplicates side by side for
    // std::unique, as it drops adjacent repeats only.
    return order != UCOL_EQUAL ? order == UCOL_LESS : a < b;
  });
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  ucol_close(collator);

  FileQueue oneByOne("");
  for (const std::string& path : paths) oneByOne.Add(path);
  EXPECT_THAT(oneByOne.Paths(), ElementsAreArray(expected));

  FileQueue batched("");
  // No generated path can equal this one, so the final comparison fails unless Assign replaces the
  // old content instead of merging with it.
  batched.Add("/left over from before");
  FileQueue::Batch batch = batched.NewBatch();
  for (const std::string& path : paths) batch.Add(path);
  batched.Assign(std::move(batch));
  EXPECT_THAT(batched.Paths(), ElementsAreArray(expected));
}

}  // namespace
}  // namespace replivo
