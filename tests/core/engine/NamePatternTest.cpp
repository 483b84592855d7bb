#include "engine/NamePattern.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace replivo {
namespace {

struct Case {
  const char* pattern;
  const char* name;
  bool matches;
};

void PrintTo(const Case& test, std::ostream* out) {
  *out << "\"" << test.pattern << "\" on \"" << test.name << "\" " << (test.matches ? "matches" : "does not match");
}

class NamePatternTest : public ::testing::TestWithParam<Case> {};

TEST_P(NamePatternTest, MatchesAsGitignoreDoes) {
  EXPECT_EQ(NamePattern(GetParam().pattern).Matches(GetParam().name), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamePatternTest,
    ::testing::Values(
        // Plain text, prefix and suffix: the shapes matched without the general matcher.
        Case{"notes.txt", "notes.txt", true}, Case{"notes.txt", "notes.txt2", false}, Case{"notes.txt", "Notes.txt", false},
        Case{"*.part", "film.mkv.part", true}, Case{"*.part", ".part", true}, Case{"*.part", "film.part.mkv", false},
        Case{"*.part", "part", false}, Case{"~$*", "~$report.docx", true}, Case{"~$*", "a~$report.docx", false},
        Case{"*", ".bashrc", true},
        // "*" takes any run, "?" one character: both stay inside the name.
        Case{"a*b*c", "aXXbYYc", true}, Case{"a*b*c", "abc", true}, Case{"a*b*c", "aXXbYY", false},
        Case{"a*b*c", "acb", false}, Case{"*.tar.gz", "x.tar.gz", true}, Case{"*.tar.gz", "x.tar.gzz", false},
        Case{"*a*a", "aaa", true}, Case{"*ab", "aab", true}, Case{".~lock.*#", ".~lock.report.odt#", true},
        Case{".~lock.*#", ".~lock.report.odt", false}, Case{"file?.txt", "file1.txt", true},
        Case{"file?.txt", "file.txt", false}, Case{"file?.txt", "file12.txt", false},
        Case{"**.log", "x.log", true},  // "**" inside a name is one "*"
        // "?" and sets take one character, however many bytes it has in UTF-8.
        Case{"caf?", "caf\xc3\xa9", true}, Case{"caf??", "caf\xc3\xa9", false}, Case{"*?", "\xe6\x97\xa5", true},
        Case{"[\xc3\xa9\xc3\xa8]t\xc3\xa9", "\xc3\xa8t\xc3\xa9", true},
        // A byte that begins no UTF-8 character is one character of its own.
        Case{"a?b", "a\xffz" "b", false}, Case{"a?b", "a\xff" "b", true},
        // Sets: members, ranges, "!" and "^" for the others, "]" first is a member, "-"
        // last is a member, "\" takes the next character as it is.
        Case{"*.[oa]", "x.o", true}, Case{"*.[oa]", "x.a", true}, Case{"*.[oa]", "x.c", false},
        Case{"v[0-9]", "v7", true}, Case{"v[0-9]", "vx", false}, Case{"v[!0-9]", "vx", true},
        Case{"v[!0-9]", "v7", false}, Case{"v[^0-9]", "v7", false}, Case{"v[^0-9]", "vx", true},
        Case{"[]a]", "]", true}, Case{"[]a]", "a", true}, Case{"[!]]", "]", false}, Case{"[a-]", "-", true},
        Case{"[\\]]", "]", true}, Case{"[a\\-z]", "b", false}, Case{"[a\\-z]", "-", true},
        Case{"[z-a]", "m", false},
        // A "[" without its "]" is itself.
        Case{"[ab", "[ab", true}, Case{"[ab", "a", false},
        // Escapes: the next character as it is.
        Case{"\\*", "*", true}, Case{"\\*", "x", false}, Case{"a\\?", "a?", true}, Case{"a\\?", "ab", false},
        Case{"\\[x]", "[x]", true}, Case{"\\#notes", "#notes", true}, Case{"back\\\\slash", "back\\slash", true},
        Case{"trailing\\", "trailing\\", true}));

TEST(NamePatternShape, PlainTextGivesItsUnescapedText) {
  const NamePattern plain("my\\[1\\]");
  ASSERT_TRUE(plain.IsPlainText());
  EXPECT_EQ(plain.PlainText(), "my[1]");
  EXPECT_FALSE(NamePattern("my[1]").IsPlainText());
}

}  // namespace
}  // namespace replivo
