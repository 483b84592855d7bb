// The list as it applies to every listed folder at once: which listed folder speaks for a
// path, and what a path outside them all is.
#include "engine/FolderExclusions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace replivo {
namespace {

constexpr bool kFolder = true;
constexpr bool kFile = false;

std::shared_ptr<const ExclusionRules> RulesOf(const std::vector<std::string>& lines) {
  PathMatching matching{&kLinuxPathRules, LetterCase::Told, [](const std::string&) { return false; }};
  return std::make_shared<const ExclusionRules>(lines, std::move(matching));
}

TEST(FolderExclusions, TheInnermostListedFolderSpeaksForAPath) {
  // "/build/" is anchored: at the top of whichever listed folder holds the path.
  const FolderExclusions exclusions(RulesOf({"/build/", "*.tmp"}), {"/home/ann", "/home/ann/work", "/srv"});
  struct Case {
    const char* path;
    bool isFolder;
    bool excluded;
  };
  const Case cases[] = {
      {"/home/ann/build", kFolder, true},
      {"/home/ann/work/build", kFolder, true},  // the top of the inner listed folder
      {"/home/ann/work/build/x.o", kFile, true},
      {"/home/ann/src/build", kFolder, false},
      {"/srv/a.tmp", kFile, true},
      {"/srv/a.txt", kFile, false},
      {"/home/anna/build", kFolder, false},  // no listed folder holds it
      {"/elsewhere/a.tmp", kFile, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    EXPECT_EQ(exclusions.Excludes(test.path, test.isFolder), test.excluded);
  }
  ASSERT_NE(exclusions.FolderOf("/home/ann/work/x"), nullptr);
  EXPECT_EQ(exclusions.FolderOf("/home/ann/work/x")->ListedFolder(), "/home/ann/work");
  EXPECT_EQ(exclusions.FolderOf("/home/anna/x"), nullptr);
}

TEST(FolderExclusions, AnEmptyListOrNoneExcludesNothing) {
  EXPECT_FALSE(FolderExclusions().Excludes("/home/ann/a.tmp", kFile));
  EXPECT_TRUE(FolderExclusions(RulesOf({}), {"/home/ann"}).Empty());
  EXPECT_FALSE(FolderExclusions(RulesOf({"# only a comment", ""}), {"/home/ann"}).Excludes("/home/ann/x", kFile));
}

}  // namespace
}  // namespace replivo
