// The answer to "would this path be backed up, and what decides", in the dialog's words.
#include "engine/BackupAnswer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace replivo {
namespace {

constexpr bool kFolder = true;
constexpr bool kFile = false;

const std::vector<std::string> kWatched = {"/home/ann", "/home/ann/work", "/home/ann/.cache/thumbnails"};

FolderExclusions ExclusionsOf(const std::vector<std::string>& lines) {
  // The one folder that holds a cache directory tag.
  PathMatching matching{&kLinuxPathRules, LetterCase::Told,
                        [](const std::string& folder) { return folder == "/home/ann/proj/target"; }};
  return FolderExclusions(std::make_shared<const ExclusionRules>(lines, std::move(matching)), kWatched);
}

TEST(BackupAnswerTest, SaysWhetherAPathIsBackedUpAndWhichLineDecides) {
  const FolderExclusions exclusions = ExclusionsOf(
      {"# what programs make again", "*.part", "build/", "!keep.part", "/home/ann/.cache/", "CACHEDIR.TAG"});
  struct Case {
    const char* path;
    bool isFolder;
    const char* answer;
  };
  const Case cases[] = {
      {"", kFile, ""},
      {"notes.txt", kFile, "Type or choose a full path"},
      {"/home/ann/Backup/home/ann/a.txt", kFile, "Not backed up: inside the storage folder"},
      {"/home/anna/a.txt", kFile, "Not backed up: not in a watched folder"},
      {"/home/ann/report.odt", kFile, "Backed up"},
      {"/home/ann/film.part", kFile, "Not backed up: excluded by line 2 \"*.part\""},
      {"/home/ann/keep.part", kFile, "Backed up: taken back in by line 4 \"!keep.part\""},
      {"/home/ann/src/build", kFolder, "Not backed up: excluded by line 3 \"build/\""},
      {"/home/ann/src/build", kFile, "Backed up"},  // "build/" speaks of folders only
      // A folder excluded is never entered: a "!" line for what is inside cannot take it back.
      {"/home/ann/src/build/keep.part", kFile,
       "Not backed up: the folder /home/ann/src/build is excluded by line 3 \"build/\""},
      {"/home/ann/.cache/fontconfig/fonts.conf", kFile,
       "Not backed up: the folder /home/ann/.cache is excluded by line 5 \"/home/ann/.cache/\""},
      {"/home/ann/proj/target/debug/app", kFile,
       "Not backed up: the folder /home/ann/proj/target is excluded by line 6 \"CACHEDIR.TAG\""},
      // The innermost watched folder decides, from its own top.
      {"/home/ann/work/build/x.o", kFile,
       "Not backed up: the folder /home/ann/work/build is excluded by line 3 \"build/\""},
      // A watched folder inside an excluded one is excluded as a whole.
      {"/home/ann/.cache/thumbnails/a.png", kFile,
       "Not backed up: the folder /home/ann/.cache/thumbnails is excluded by line 5 \"/home/ann/.cache/\""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    EXPECT_EQ(AnswerBackupQuestion(exclusions, {test.path, test.isFolder, kWatched, "/home/ann/Backup"}).text, test.answer);
  }
  // The deciding line by its index, so that the list can show it.
  EXPECT_EQ(AnswerBackupQuestion(exclusions, {"/home/ann/keep.part", kFile, kWatched, ""}).line, 3u);
  EXPECT_EQ(AnswerBackupQuestion(exclusions, {"/home/ann/report.odt", kFile, kWatched, ""}).line, std::nullopt);
}

TEST(BackupAnswerTest, WithoutALineThatTakesPartEveryWatchedPathIsBackedUp) {
  for (const auto& lines : {std::vector<std::string>{}, std::vector<std::string>{"# nothing", ""}}) {
    const FolderExclusions exclusions = ExclusionsOf(lines);
    EXPECT_EQ(AnswerBackupQuestion(exclusions, {"/home/ann/film.part", kFile, kWatched, ""}).text, "Backed up");
    EXPECT_EQ(AnswerBackupQuestion(exclusions, {"/srv/film.part", kFile, kWatched, ""}).text,
              "Not backed up: not in a watched folder");
  }
}

}  // namespace
}  // namespace replivo
