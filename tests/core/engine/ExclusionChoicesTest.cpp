// The lines offered to exclude a picked path: each of them excludes that path.
#include "engine/ExclusionChoices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ListedFolderExclusions.h"

namespace replivo {
namespace {

TEST(ExclusionChoicesTest, OfferThePathItselfThenWiderLinesThatEachExcludeIt) {
  struct Case {
    const char* path;
    bool isFolder;
    std::vector<std::string> choices;
  };
  const Case cases[] = {
      {"/home/ann/Downloads/film.mkv.part", false,
       {"/home/ann/Downloads/film.mkv.part", "*.part", "film.mkv.part"}},
      {"/home/ann/proj/node_modules", true, {"/home/ann/proj/node_modules/", "node_modules/"}},
      {"/home/ann/proj/node_modules/", true, {"/home/ann/proj/node_modules/", "node_modules/"}},
      {"/home/ann/Makefile", false, {"/home/ann/Makefile", "Makefile"}},
      {"/home/ann/.bashrc", false, {"/home/ann/.bashrc", ".bashrc"}},
      // Names the syntax would read otherwise: a comment, a way back in, a pattern.
      {"/home/ann/#draft#", false, {"/home/ann/#draft#", "\\#draft#"}},
      {"/home/ann/!x.[ab]", false, {"/home/ann/!x.\\[ab]", "*.\\[ab]", "\\!x.\\[ab]"}},
      {"/home/ann/notes ", false, {"/home/ann/notes\\ ", "notes\\ "}},
      // This name alone on a line is the cache tag's line, which means every tagged folder.
      {"/home/ann/proj/CACHEDIR.TAG", false, {"/home/ann/proj/CACHEDIR.TAG"}},
  };
  const std::string watched = "/home/ann";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    const std::vector<std::string> choices = ExclusionChoicesFor(test.path, test.isFolder);
    EXPECT_EQ(choices, test.choices);
    std::string relative = std::string(test.path).substr(watched.size() + 1);
    if (relative.ends_with('/')) relative.pop_back();
    for (const std::string& choice : choices) {
      SCOPED_TRACE(choice);
      const auto rules = std::make_shared<const ExclusionRules>(
          std::vector<std::string>{choice},
          PathMatching{&kLinuxPathRules, LetterCase::Told, [](const std::string&) { return false; }});
      const ListedFolderExclusions folder(rules, watched);
      EXPECT_TRUE(folder.Decide(relative, test.isFolder).excluded);
      // And not a neighbour that shares the name's start.
      EXPECT_FALSE(folder.Decide(relative + "x", test.isFolder).excluded);
    }
  }
}

}  // namespace
}  // namespace replivo
