// The list as it applies below one listed folder: full paths, the listed folder itself,
// the cache directory tag, and the questions of a walk against those of a single path.
#include "engine/ListedFolderExclusions.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace replivo {
namespace {

using Lines = std::vector<std::string>;
constexpr bool kFolder = true;
constexpr bool kFile = false;

// A file system that tags the folders named here, and counts each look.
struct TaggedFolders {
  std::set<std::string> tagged;
  int looks = 0;
};

std::shared_ptr<const ExclusionRules> RulesOf(const Lines& lines, const PathRules& paths = kLinuxPathRules,
                                              LetterCase letterCase = LetterCase::Told,
                                              TaggedFolders* folders = nullptr) {
  PathMatching matching{&paths, letterCase, [folders](const std::string& folder) {
                          if (folders == nullptr) return false;
                          ++folders->looks;
                          return folders->tagged.count(folder) > 0;
                        }};
  return std::make_shared<const ExclusionRules>(lines, std::move(matching));
}

TEST(ExclusionFullPath, NamesOneFolderFromEveryListedFolder) {
  const auto rules = RulesOf({"/home/ann/.cache/"});
  struct Case {
    const char* listed;
    const char* path;
    bool isFolder;
    bool excluded;
  };
  const Case cases[] = {
      {"/home/ann", ".cache", kFolder, true},
      {"/home/ann", ".cache/fontconfig/x.cache", kFile, true},
      {"/home/ann", ".cachet", kFolder, false},
      {"/home/ann", "Documents/.cache", kFolder, false},
      {"/home/ann", ".cache", kFile, false},  // a folder's line
      {"/home", "ann/.cache/x", kFile, true},
      {"/", "home/ann/.cache", kFolder, true},
      {"/home/bob", ".cache", kFolder, false},
      // The line also keeps its meaning from the top of the listed folder.
      {"/srv/mirror", "home/ann/.cache", kFolder, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.listed) + " + " + test.path);
    EXPECT_EQ(ListedFolderExclusions(rules, test.listed).Decide(test.path, test.isFolder).excluded, test.excluded);
  }
}

TEST(ExclusionFullPath, ExcludesAListedFolderInsideIt) {
  const auto rules = RulesOf({"*.tmp", "/home/ann/.cache/"});
  const ListedFolderExclusions inside(rules, "/home/ann/.cache/thumbnails");
  EXPECT_TRUE(inside.ListedFolderVerdict().excluded);
  EXPECT_EQ(inside.ListedFolderVerdict().line, 1u);
  EXPECT_EQ(inside.ListedFolderVerdict().matchedLength, 0u);
  EXPECT_TRUE(inside.Decide("large/a.png", kFile).excluded);
  EXPECT_EQ(inside.Decide("large/a.png", kFile).line, 1u);
  EXPECT_TRUE(ListedFolderExclusions(rules, "/home/ann/.cache/").ListedFolderVerdict().excluded);
  EXPECT_FALSE(ListedFolderExclusions(rules, "/home/ann").ListedFolderVerdict().excluded);
  EXPECT_FALSE(ListedFolderExclusions(rules, "/home/ann/.cachet").ListedFolderVerdict().excluded);
}

TEST(ExclusionFullPath, NoWayBackBelowAnExcludedFolderAboveTheListedOne) {
  const auto rules = RulesOf({"/data/", "!/data/keep/", "/data/keep/old/", "!/data/keep/old/"});
  // The folders above are met from the top: "/data" is excluded before "/data/keep" is.
  EXPECT_TRUE(ListedFolderExclusions(rules, "/data/keep/x").ListedFolderVerdict().excluded);
  EXPECT_EQ(ListedFolderExclusions(rules, "/data/keep/x").ListedFolderVerdict().line, 0u);
  // At the same depth the later line wins.
  const auto back = RulesOf({"/data/", "!/data/"});
  EXPECT_FALSE(ListedFolderExclusions(back, "/data/x").ListedFolderVerdict().excluded);
  EXPECT_EQ(ListedFolderExclusions(back, "/data/x").ListedFolderVerdict().line, 1u);
}

TEST(ExclusionFullPath, WildcardsMakeNoFullPath) {
  // "/home/*/.cache/" is matched from the top of the listed folder only.
  const auto rules = RulesOf({"/home/*/.cache/"});
  EXPECT_FALSE(ListedFolderExclusions(rules, "/home/ann").Decide(".cache", kFolder).excluded);
  EXPECT_TRUE(ListedFolderExclusions(rules, "/").Decide("home/ann/.cache", kFolder).excluded);
}

TEST(ExclusionFullPath, WindowsDriveAndServerPathsWithCaseIgnored) {
  const auto rules = RulesOf({"C:\\Users\\Ann\\AppData\\Local\\Temp\\", "\\\\nas\\share\\scratch", "/Top/"},
                             kWindowsPathRules, LetterCase::Ignored);
  struct Case {
    const char* listed;
    const char* path;
    bool isFolder;
    bool excluded;
  };
  const Case cases[] = {
      {"c:\\users\\ann", "AppData/Local/Temp", kFolder, true},
      {"C:\\Users\\Ann\\", "appdata/local/temp/x/y.txt", kFile, true},
      {"C:/Users/Ann", "AppData/Local/Temp", kFolder, true},
      {"C:\\Users\\Ann", "AppData/Local/Temporary", kFolder, false},
      {"D:\\Users\\Ann", "AppData/Local/Temp", kFolder, false},
      {"\\\\NAS\\Share", "Scratch", kFile, true},  // no "\" at its end: a file too
      // On Windows a line that begins with "/" is matched from the top of the listed
      // folder alone: without its drive it names no full path.
      {"C:\\", "top", kFolder, true},
      {"C:\\Top", "x", kFile, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.listed) + " + " + test.path);
    EXPECT_EQ(ListedFolderExclusions(rules, test.listed).Decide(test.path, test.isFolder).excluded, test.excluded);
  }
  EXPECT_TRUE(ListedFolderExclusions(rules, "c:\\users\\ann\\appdata\\local\\temp\\sub").ListedFolderVerdict().excluded);
}

TEST(ExclusionCacheTag, ATaggedFolderAndWhatIsBelowIt) {
  TaggedFolders folders{{"/home/ann/src/app/target"}};
  const auto rules = RulesOf({"CACHEDIR.TAG"}, kLinuxPathRules, LetterCase::Told, &folders);
  const ListedFolderExclusions below(rules, "/home/ann");
  const ExclusionVerdict inside = below.Decide("src/app/target/debug/app.o", kFile);
  EXPECT_TRUE(inside.excluded);
  EXPECT_EQ(inside.lineText, "CACHEDIR.TAG");
  EXPECT_EQ(inside.matchedLength, std::string_view("src/app/target").size());
  EXPECT_FALSE(below.Decide("src/app/main.rs", kFile).excluded);
  EXPECT_TRUE(below.DecideEntry("src/app/target", kFolder).excluded);
  // Only folders are tagged: a file is never looked at for a tag.
  folders.looks = 0;
  EXPECT_FALSE(below.DecideEntry("src/app/target", kFile).excluded);
  EXPECT_EQ(folders.looks, 0);
}

TEST(ExclusionCacheTag, ItsLineIsOneOfTheList) {
  TaggedFolders folders{{"/home/ann/cache", "/home/ann/tagged-and-listed"}};
  // Without the line, tags decide nothing; a later line wins over it, as any other.
  EXPECT_FALSE(ListedFolderExclusions(RulesOf({"*.o"}, kLinuxPathRules, LetterCase::Told, &folders), "/home/ann")
                   .Decide("cache/x", kFile)
                   .excluded);
  const auto taken = RulesOf({"CACHEDIR.TAG", "!cache/"}, kLinuxPathRules, LetterCase::Told, &folders);
  const ListedFolderExclusions home(taken, "/home/ann");
  EXPECT_FALSE(home.Decide("cache/x", kFile).excluded);
  EXPECT_EQ(home.DecideEntry("cache", kFolder).line, 1u);
  // A listed folder that is tagged itself.
  const auto tag = RulesOf({"CACHEDIR.TAG"}, kLinuxPathRules, LetterCase::Told, &folders);
  const ListedFolderExclusions listed(tag, "/home/ann/tagged-and-listed");
  EXPECT_TRUE(listed.ListedFolderVerdict().excluded);
  EXPECT_TRUE(listed.Decide("x.txt", kFile).excluded);
}

// The hidden or system attribute of a folder, as Windows keeps it: a line of the list like
// the tag's, which the user may remove or take back in with "!"; a listed folder is the
// user's own choice whatever its attributes.
TEST(ExclusionHiddenOrSystem, AFolderWithTheAttributeAndWhatIsBelowIt) {
  const std::set<std::string> hidden = {"C:\\Users\\ann\\AppData", "C:\\Users\\ann"};
  const auto rulesOf = [&](const Lines& lines) {
    PathMatching matching{&kWindowsPathRules, LetterCase::Ignored, [](const std::string&) { return false; },
                          [&](const std::string& folder) { return hidden.count(folder) > 0; }};
    return std::make_shared<const ExclusionRules>(lines, std::move(matching));
  };
  const ListedFolderExclusions home(rulesOf({"HIDDEN-SYSTEM-FOLDERS"}), "C:\\Users\\ann");
  EXPECT_FALSE(home.ListedFolderVerdict().excluded);
  const ExclusionVerdict inside = home.Decide("AppData/Local/cache.db", kFile);
  EXPECT_TRUE(inside.excluded);
  EXPECT_EQ(inside.lineText, "HIDDEN-SYSTEM-FOLDERS");
  EXPECT_TRUE(home.DecideEntry("AppData", kFolder).excluded);
  EXPECT_FALSE(home.DecideEntry("Documents", kFolder).excluded);
  EXPECT_FALSE(home.DecideEntry("AppData", kFile).excluded);  // only folders have it here

  EXPECT_FALSE(ListedFolderExclusions(rulesOf({"HIDDEN-SYSTEM-FOLDERS", "!AppData/"}), "C:\\Users\\ann")
                   .Decide("AppData/x", kFile)
                   .excluded);
  EXPECT_FALSE(ListedFolderExclusions(rulesOf({"*.tmp"}), "C:\\Users\\ann").Decide("AppData/x", kFile).excluded);
}

TEST(ExclusionWalk, AnEntryIsJudgedByItsOwnNameAndPath) {
  const ListedFolderExclusions below(RulesOf({"build/", "*.o"}), "/src");
  // A walk never enters "build", so it never asks about what is inside.
  EXPECT_TRUE(below.DecideEntry("app/build", kFolder).excluded);
  EXPECT_FALSE(below.DecideEntry("app/build/main.c", kFile).excluded);
  EXPECT_TRUE(below.Decide("app/build/main.c", kFile).excluded);
  EXPECT_TRUE(below.DecideEntry("app/build/main.o", kFile).excluded);
  // Extra separators change nothing; the empty path is the listed folder.
  EXPECT_TRUE(below.Decide("/app//build/", kFolder).excluded);
  EXPECT_FALSE(below.Decide("", kFolder).excluded);
}

TEST(ExclusionWalk, RelativePathOfAFullPath) {
  const auto rules = RulesOf({});
  const ListedFolderExclusions home(rules, "/home/ann/");
  EXPECT_EQ(home.RelativePathOf("/home/ann/Documents/a.txt"), "Documents/a.txt");
  EXPECT_EQ(home.RelativePathOf("/home/ann"), "");
  EXPECT_EQ(home.RelativePathOf("/home/anna/a.txt"), std::nullopt);
  EXPECT_EQ(home.RelativePathOf("/home/Ann/a.txt"), std::nullopt);
  // A backslash is part of a name on Linux.
  EXPECT_EQ(home.RelativePathOf("/home/ann/a\\b"), "a\\b");
  EXPECT_EQ(ListedFolderExclusions(rules, "/").RelativePathOf("/etc/hosts"), "etc/hosts");

  const ListedFolderExclusions windows(RulesOf({}, kWindowsPathRules, LetterCase::Ignored), "C:\\Users\\Ann");
  EXPECT_EQ(windows.RelativePathOf("c:\\users\\ann\\Docs\\A.txt"), "Docs/A.txt");
  EXPECT_EQ(windows.RelativePathOf("C:/Users/Ann/Docs"), "Docs");
  EXPECT_EQ(windows.RelativePathOf("D:\\Users\\Ann\\Docs"), std::nullopt);
}

}  // namespace
}  // namespace replivo
