// The syntax of the list, as .gitignore's own documentation describes it, judged below one
// listed folder.
#include "engine/ExclusionRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/ListedFolderExclusions.h"

namespace replivo {
namespace {

using Lines = std::vector<std::string>;
// Stands in the table for a path that no line matched itself. That includes a path whose folder a
// "!" line took back: with "build/" then "!build/", "build/keep.txt" is not excluded, and its
// verdict still names no line.
constexpr std::size_t kNone = ExclusionVerdict::kNoLine;

// The third member is asked whether a folder is a tagged cache. Answering false for every folder
// makes the verdicts rest on the lines alone, so the made-up paths of these tests need not exist
// on disk.
PathMatching LinuxMatching(LetterCase letterCase = LetterCase::Told) {
  return {&kLinuxPathRules, letterCase, [](const std::string&) { return false; }};
}

// Paths given to Decide are relative to "/listed" and have no leading "/". An anchored line starts
// there too: "/foo" speaks of "/listed/foo", not of a "foo" at the root of the drive.
ListedFolderExclusions Below(const Lines& lines, LetterCase letterCase = LetterCase::Told) {
  return ListedFolderExclusions(std::make_shared<const ExclusionRules>(lines, LinuxMatching(letterCase)), "/listed");
}

// The rows below fill the fields by position, so a new field or another order means changing every
// row. The path never ends in "/"; isFolder alone tells a folder from a file, as the two rows for
// "a/frotz" show.
struct Case {
  const char* name;
  Lines lines;
  const char* path;
  bool isFolder;
  bool excluded;
  std::size_t line;  // the deciding line
};

// GoogleTest finds this by the namespace of Case, so the two must stay together. Without it a
// failing case would be printed as the raw bytes of the struct.
void PrintTo(const Case& test, std::ostream* out) { *out << test.name; }

class ExclusionSyntaxTest : public ::testing::TestWithParam<Case> {};

// The verdict and the line are both compared, because the right answer can come from the wrong
// line: a path nobody matched and one taken back in are equally not excluded.
TEST_P(ExclusionSyntaxTest, DecidesAsGitignoreDoes) {
  const Case& test = GetParam();
  const ExclusionVerdict verdict = Below(test.lines).Decide(test.path, test.isFolder);
  EXPECT_EQ(verdict.excluded, test.excluded);
  EXPECT_EQ(verdict.line, test.line);
}

constexpr bool kFolder = true;
constexpr bool kFile = false;

INSTANTIATE_TEST_SUITE_P(
    Cases, ExclusionSyntaxTest,
    ::testing::Values(
        // A name without "/" matches at any depth.
        Case{"NameAtTheTop", {"*.o"}, "main.o", kFile, true, 0},
        Case{"NameDeepDown", {"*.o"}, "src/lib/main.o", kFile, true, 0},
        Case{"NameIsTheWholeName", {"*.o"}, "src/main.os", kFile, false, kNone},
        Case{"NameMatchesAFolderToo", {"*.o"}, "objects.o", kFolder, true, 0},
        Case{"NoLineNoVerdict", {"*.o"}, "src/main.c", kFile, false, kNone},
        // "foo/" matches a folder foo and what is below it, never a file foo.
        Case{"FolderOnlyMatchesAFolder", {"frotz/"}, "a/frotz", kFolder, true, 0},
        Case{"FolderOnlyPassesAFile", {"frotz/"}, "a/frotz", kFile, false, kNone},
        Case{"FolderOnlyTakesWhatIsBelow", {"frotz/"}, "frotz/x/y.txt", kFile, true, 0},
        // A "/" at the start or inside anchors at the listed folder.
        Case{"LeadingSlashAtTheTop", {"/foo"}, "foo", kFile, true, 0},
        Case{"LeadingSlashNotBelow", {"/foo"}, "a/foo", kFile, false, kNone},
        Case{"MiddleSlashAtTheTop", {"doc/frotz/"}, "doc/frotz", kFolder, true, 0},
        Case{"MiddleSlashNotBelow", {"doc/frotz/"}, "a/doc/frotz", kFolder, false, kNone},
        Case{"StarStaysInOneName", {"doc/*.txt"}, "doc/a.txt", kFile, true, 0},
        Case{"StarDoesNotCrossAFolder", {"doc/*.txt"}, "doc/sub/a.txt", kFile, false, kNone},
        // "**/" leading: at any depth; "/**/": any number of folders; "/**" at the end:
        // everything inside, not the folder itself.
        Case{"LeadingStarsAtTheTop", {"**/foo"}, "foo", kFolder, true, 0},
        Case{"LeadingStarsDeepDown", {"**/foo"}, "a/b/foo", kFile, true, 0},
        Case{"LeadingStarsBeforeAPath", {"**/foo/bar"}, "x/foo/bar", kFile, true, 0},
        Case{"LeadingStarsBeforeAPathOnly", {"**/foo/bar"}, "x/foo/baz", kFile, false, kNone},
        Case{"MiddleStarsNoFolder", {"a/**/b"}, "a/b", kFile, true, 0},
        Case{"MiddleStarsOneFolder", {"a/**/b"}, "a/x/b", kFile, true, 0},
        Case{"MiddleStarsFolders", {"a/**/b"}, "a/x/y/b", kFile, true, 0},
        Case{"MiddleStarsWholeNames", {"a/**/b"}, "a/xb", kFile, false, kNone},
        Case{"MiddleStarsAnchored", {"a/**/b"}, "z/a/b", kFile, false, kNone},
        Case{"TrailingStarsInside", {"abc/**"}, "abc/x", kFile, true, 0},
        Case{"TrailingStarsDeepInside", {"abc/**"}, "abc/x/y", kFile, true, 0},
        Case{"TrailingStarsNotTheFolder", {"abc/**"}, "abc", kFolder, false, kNone},
        // "!" takes a path back in; the later line wins.
        Case{"NegationTakesBackIn", {"*.log", "!keep.log"}, "a/keep.log", kFile, false, 1},
        Case{"NegationOnlyItsPaths", {"*.log", "!keep.log"}, "a/other.log", kFile, true, 0},
        Case{"LaterLineWins", {"!keep.log", "*.log"}, "keep.log", kFile, true, 1},
        // As in git, nothing below an excluded folder comes back: the folder is not entered.
        Case{"NoWayBackBelowAnExcludedFolder", {"build/", "!build/keep.txt"}, "build/keep.txt", kFile, true, 0},
        Case{"NoWayBackByName", {"build/", "!*.txt"}, "build/keep.txt", kFile, true, 0},
        Case{"BackInWhenTheFolderIsBack", {"build/", "!build/"}, "build/keep.txt", kFile, false, kNone},
        // The documented way to keep one folder of many: exclude, re-include each level.
        Case{"AllButFooBarKeepsFooBar", {"/*", "!/foo", "/foo/*", "!/foo/bar"}, "foo/bar/x", kFile, false, kNone},
        Case{"AllButFooBarTakesFooBaz", {"/*", "!/foo", "/foo/*", "!/foo/bar"}, "foo/baz", kFile, true, 2},
        Case{"AllButFooBarTakesOthers", {"/*", "!/foo", "/foo/*", "!/foo/bar"}, "other", kFolder, true, 0},
        // Blank lines and comments take no part, but count: a line is found by its place.
        Case{"LinesCountBlanksAndComments", {"", "# *.o is kept", "*.o"}, "x.o", kFile, true, 2},
        Case{"CommentMatchesNothing", {"#notes"}, "#notes", kFile, false, kNone},
        Case{"EscapedHash", {"\\#notes"}, "#notes", kFile, true, 0},
        Case{"EscapedExclamation", {"\\!important"}, "!important", kFile, true, 0},
        Case{"EndSpacesDropped", {"name  "}, "name", kFile, true, 0},
        Case{"EscapedEndSpaceKept", {"name\\ "}, "name ", kFile, true, 0},
        Case{"EscapedEndSpaceNeeded", {"name\\ "}, "name", kFile, false, kNone},
        Case{"EscapedStar", {"\\*.txt"}, "*.txt", kFile, true, 0},
        Case{"EscapedStarIsNoWildcard", {"\\*.txt"}, "a.txt", kFile, false, kNone},
        Case{"CharacterClass", {"*.[oa]"}, "lib/x.a", kFile, true, 0},
        Case{"CharacterClassNegated", {"*.[!oa]"}, "lib/x.a", kFile, false, kNone},
        Case{"LoneSlashMatchesNothing", {"/"}, "x", kFolder, false, kNone},
        Case{"LoneNegationMatchesNothing", {"*", "!"}, "x", kFile, true, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ExclusionVerdict, NamesTheDecidingLineAndWhatItMatched) {
  const ListedFolderExclusions below = Below({"*.log", "# build output", "build/", "!important.log"});
  const ExclusionVerdict inside = below.Decide("app/build/logs/run.log", kFile);
  EXPECT_TRUE(inside.excluded);
  EXPECT_EQ(inside.line, 2u);
  EXPECT_EQ(inside.lineText, "build/");
  // The length is counted from the start of the path, not from the matched name: 9 characters for
  // "app/build", the "app/" above it included.
  EXPECT_EQ(std::string_view("app/build/logs/run.log").substr(0, inside.matchedLength), "app/build");

  const ExclusionVerdict back = below.Decide("app/important.log", kFile);
  EXPECT_FALSE(back.excluded);
  EXPECT_EQ(back.line, 3u);
  EXPECT_EQ(back.lineText, "!important.log");
  EXPECT_EQ(back.matchedLength, std::string_view("app/important.log").size());
}

TEST(ExclusionLetterCase, ToldApartOrIgnoredAsAsked) {
  struct LetterCaseCase {
    const char* line;
    const char* path;
    bool isFolder;
    bool excludedWhenTold;
    bool excludedWhenIgnored;
  };
  // The rows cover plain names, an anchored path with both its folder and its ending in another
  // case, a character range, and a letter outside ASCII whose UTF-8 bytes differ (C3 89 and C3
  // A9). The last row, already in the same case, must match under both settings.
  const LetterCaseCase cases[] = {
      {"*.PART", "Downloads/film.part", kFile, false, true},
      {"Build/", "src/build", kFolder, false, true},
      {"/Docs/*.PDF", "docs/a.pdf", kFile, false, true},
      {"[A-C]*.txt", "b.txt", kFile, false, true},
      {"\xc3\x89t\xc3\xa9/", "\xc3\xa9t\xc3\xa9", kFolder, false, true},  // "Été/" on "été"
      {"*.part", "film.part", kFile, true, true},
  };
  for (const LetterCaseCase& test : cases) {
    SCOPED_TRACE(std::string(test.line) + " on " + test.path);
    // The letter case is part of what the rules are built with, so each setting gets rules of its
    // own from the same line.
    EXPECT_EQ(Below({test.line}, LetterCase::Told).Decide(test.path, test.isFolder).excluded, test.excludedWhenTold);
    EXPECT_EQ(Below({test.line}, LetterCase::Ignored).Decide(test.path, test.isFolder).excluded,
              test.excludedWhenIgnored);
  }
}

}  // namespace
}  // namespace replivo
