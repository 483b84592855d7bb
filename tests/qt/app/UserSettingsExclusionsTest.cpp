// The list of exclusions as the user's settings keep it: the defaults until the user
// changes it, the file from then on, and the rule in force following the folder list.
#include "app/UserSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DefaultExclusions.h"
#include "platform/FileSystem.h"
#include "support/CoreApplication.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::Contains;
using replivo::testing::ReadFile;
using replivo::testing::TempFolder;

// Each test gets a fresh folder, so neither data file exists when its settings object is made.
class UserSettingsExclusionsTest : public ::testing::Test {
 protected:
  UserSettingsExclusionsTest() {
    QObject::connect(&settings, &UserSettings::ExclusionsChanged, [this] { ++changes; });
  }

  TempFolder folder;
  std::string listFile = folder / "exclusions.dat";
  LogBuffer log;
  // Members are built in the order they are declared: folder, listFile and log must stay above
  // settings, whose initializer uses all three.
  UserSettings settings{{.folderListPath = folder / "folders.dat",
                         .exclusionListPath = listFile,
                         .clock = [] { return UserSettings::Clock::now(); },
                         .closing = [] { return false; }},
                        log};
  // Signals from the fixture's own settings only; the other instances the tests make are not
  // connected.
  int changes = 0;
};

TEST_F(UserSettingsExclusionsTest, TheDefaultsHoldUntilTheUserChangesTheListWhichIsThenKept) {
  settings.LoadExclusions();
  EXPECT_EQ(settings.ExclusionLines(), DefaultExclusionLines());
  EXPECT_FALSE(platform::FileExists(listFile));  // nothing written for the defaults

  std::vector<std::string> lines = settings.ExclusionLines();
  std::erase(lines, "*.part");
  lines.push_back("node_modules/");
  settings.SetExclusionLines(lines);
  // The load and the edit together, counted since the fixture connected.
  EXPECT_EQ(changes, 2);
  EXPECT_THAT(ReadFile(listFile), ::testing::HasSubstr("node_modules/"));

  // A second instance on the same file reads what the first one wrote, as the next start of the
  // program would.
  UserSettings again{{.exclusionListPath = listFile, .clock = [] { return UserSettings::Clock::now(); },
                      .closing = [] { return false; }},
                     log};
  again.LoadExclusions();
  EXPECT_EQ(again.ExclusionLines(), lines);  // the default the user removed stays removed
  // Puts the removed default back without dropping the line the user added.
  again.RestoreDefaultExclusions();
  EXPECT_THAT(again.ExclusionLines(), Contains("*.part"));
  EXPECT_THAT(again.ExclusionLines(), Contains("node_modules/"));
}

TEST_F(UserSettingsExclusionsTest, TheRuleInForceFollowsTheListAndTheListedFolders) {
  const std::string listed = folder / "home";
  // The same path is checked three times, and Exclusions() is asked anew after each change.
  settings.SetExclusionLines({"*.tmp"});
  EXPECT_FALSE(settings.Exclusions()->Excludes(listed + "/a.tmp", false));  // no folder listed yet
  settings.AddFolder(listed);
  EXPECT_TRUE(settings.Exclusions()->Excludes(listed + "/a.tmp", false));
  // An empty list excludes nothing; it does not bring the defaults back.
  settings.SetExclusionLines({});
  EXPECT_FALSE(settings.Exclusions()->Excludes(listed + "/a.tmp", false));
}

TEST_F(UserSettingsExclusionsTest, AListThatCannotBeWrittenLeavesTheOneInForce) {
  // The parent folder does not exist, so opening the file for writing fails whatever rights the
  // test runs with.
  UserSettings unwritable{{.exclusionListPath = folder / "missing folder/exclusions.dat",
                           .clock = [] { return UserSettings::Clock::now(); },
                           .closing = [] { return false; }},
                          log};
  EXPECT_THROW(unwritable.SetExclusionLines({"*.doc"}), platform::FileError);
  // The defaults are there although LoadExclusions was not called on this instance.
  EXPECT_EQ(unwritable.ExclusionLines(), DefaultExclusionLines());
  // Without a listed folder the next check would be false for any list and prove nothing about
  // "*.doc".
  unwritable.AddFolder(folder / "home");
  EXPECT_FALSE(unwritable.Exclusions()->Excludes(folder / "home/a.doc", false));
}

}  // namespace
}  // namespace replivo
