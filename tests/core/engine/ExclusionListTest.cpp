// The list of exclusions in the data folder: the list as the user left it, the defaults
// while the user never changed it.
#include "engine/ExclusionList.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/SystemErrors.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using testing::TempFolder;
using testing::WriteFile;
using Lines = std::vector<std::string>;

const Lines kDefaults = {"CACHEDIR.TAG", "/home/ann/.cache/", "*.part"};

TEST(ExclusionListTest, WithoutTheFileTheDefaults) {
  TempFolder data;
  EXPECT_EQ(LoadExclusionList(data / kExclusionListFileName, kDefaults), kDefaults);
}

TEST(ExclusionListTest, TheFileKeepsEveryLineAsWritten) {
  TempFolder data;
  const std::string path = data / kExclusionListFileName;
  const Lines lines = {"CACHEDIR.TAG", "", "# my own", "*.iso", "!keep.iso", "  spaced ", "\xe6\x97\xa5\xe6\x9c\xac/"};
  SaveExclusionList(lines, path);
  EXPECT_EQ(testing::ReadFile(path),
            "CACHEDIR.TAG\r\n\r\n# my own\r\n*.iso\r\n!keep.iso\r\n  spaced \r\n\xe6\x97\xa5\xe6\x9c\xac/\r\n");
  EXPECT_EQ(LoadExclusionList(path, kDefaults), lines);
}

TEST(ExclusionListTest, RemovedDefaultsStayRemoved) {
  TempFolder data;
  const std::string path = data / kExclusionListFileName;
  SaveExclusionList({"CACHEDIR.TAG", "*.part"}, path);
  EXPECT_EQ(LoadExclusionList(path, kDefaults), (Lines{"CACHEDIR.TAG", "*.part"}));
  // All of them gone: an empty file, an empty list.
  SaveExclusionList({}, path);
  EXPECT_EQ(testing::ReadFile(path), "");
  EXPECT_EQ(LoadExclusionList(path, kDefaults), Lines{});
}

TEST(ExclusionListTest, RestoringPutsTheMissingDefaultsBackOnTop) {
  const Lines mine = {"*.part", "*.iso", "!/home/ann/.cache/keep/"};
  const Lines restored = WithDefaultsRestored(mine, kDefaults);
  EXPECT_EQ(restored, (Lines{"CACHEDIR.TAG", "/home/ann/.cache/", "*.part", "*.iso", "!/home/ann/.cache/keep/"}));
  EXPECT_EQ(WithDefaultsRestored(restored, kDefaults), restored);
  EXPECT_EQ(WithDefaultsRestored({}, kDefaults), kDefaults);
}

TEST(ExclusionListTest, FailuresNameTheFileAndTheSystemsText) {
  TempFolder data;
  WriteFile(data / "plain", "not a folder");
  const std::string unwritable = data / "plain/exclusions.dat";
  try {
    SaveExclusionList({"*.part"}, unwritable);
    FAIL() << "saved into a file as if it were a folder";
  } catch (const platform::FileError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot create file \"" + unwritable + "\". " + platform::SystemErrorText(testing::kNotAFolderError));
  }
#ifndef _WIN32
  // A file that is there but cannot be opened, even by root, is not taken for no file.
  const std::string unreadable = data / kExclusionListFileName;
  const int listener = testing::BindSocketAt(unreadable);
  EXPECT_THROW(LoadExclusionList(unreadable, kDefaults), platform::FileError);
  close(listener);
#endif
}

}  // namespace
}  // namespace replivo
