#include "app/ProgramSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using replivo::testing::BindSocketAt;
using replivo::testing::ReadFile;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

constexpr const char* kSection = "Replivo";

std::string Fixture(const std::string& name) { return std::string(REPLIVO_TEST_DATA) + "/" + name; }

std::string StoredText(const ProgramSettings& settings, const std::string& key) {
  return settings.Store().ReadText(kSection, key).value_or("<absent>");
}

struct LoadCase {
  const char* name;
  // Puts something at the file's path; nothing: no file.
  std::function<void(const std::string& path)> prepare;
  const char* failure;  // part of the message; empty: the load succeeds
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

class SettingsLoadTest : public ::testing::TestWithParam<LoadCase> {};

// A file that cannot be read says so with its path, and costs nothing: the values read
// before stay in memory, and the file keeps its bytes for the next start.
TEST_P(SettingsLoadTest, AMissingFileReadsAsDefaultsAndAnUnreadableOneLosesNothing) {
  const LoadCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / "settings.dat";
  if (c.prepare) c.prepare(path);
  ProgramSettings settings(path);
  settings.Store().WriteText(kSection, "StorageDir_Text", "/before");

  std::string failure;
  try {
    settings.Load();
  } catch (const platform::FileError& error) {
    failure = error.what();
  }

  EngineOptions engine;
  WindowOptions window;
  if (*c.failure == '\0') {
    EXPECT_EQ(failure, "");
    settings.ReadOptions(engine, window);
    EXPECT_EQ(engine.storageFolder, "");
    EXPECT_TRUE(engine.realTime);
    EXPECT_TRUE(engine.changedOnly);
    EXPECT_TRUE(engine.resetMark);
    EXPECT_TRUE(engine.keepVersions);
    EXPECT_EQ(engine.versionMaxAgeDays, 365);
    EXPECT_FALSE(window.startMinimized);
    EXPECT_FALSE(window.logVisible);
    const StoredCounters counters = settings.ReadCounters();
    EXPECT_EQ(counters.queueSize + counters.cloneCount + counters.cloneSize, 0);
    const std::optional<StoredPlacement> placement = settings.ReadPlacement("(800x600)", 96);
    ASSERT_TRUE(placement.has_value());
    EXPECT_FALSE(placement->normalPosition.has_value());
    EXPECT_FALSE(placement->minimizedPosition.has_value());
    EXPECT_TRUE(placement->failures.empty());
    return;
  }
  EXPECT_THAT(failure, HasSubstr(c.failure));
  EXPECT_THAT(failure, HasSubstr(path));
  EXPECT_EQ(StoredText(settings, "StorageDir_Text"), "/before");
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLoadTest,
    ::testing::Values(LoadCase{"Missing", nullptr, ""},
                      LoadCase{"Empty", [](const std::string& path) { WriteFile(path, ""); }, ""},
                      LoadCase{"ASocketInItsPlace", [](const std::string& path) { BindSocketAt(path); },
                               "Cannot open file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Values that cannot be read are told apart from the file: a counter that is no number
// fails with the value in the message, an option keeps its value, a placement value
// costs its own part.
TEST(SettingsValuesTest, DamagedValuesSayWhatTheyHoldAndCostOnlyThemselves) {
  TempFolder folder;
  const std::string path = folder / "settings.dat";
  WriteFile(path,
            "[Replivo]\r\ncbCO_Checked=maybe\r\ncbSA_Checked=0\r\nVersionMaxAgeDays=soon\r\nclone_count=7x\r\n"
            "PixelsPerInch=9 6\r\nNormPos=5,6,7,8\r\n");
  ProgramSettings settings(path);
  settings.Load();

  EngineOptions engine;
  engine.changedOnly = false;
  WindowOptions window;
  settings.ReadOptions(engine, window);
  EXPECT_FALSE(engine.changedOnly);  // kept
  EXPECT_FALSE(engine.resetMark);
  EXPECT_EQ(engine.versionMaxAgeDays, 365);

  try {
    settings.ReadCounters();
    ADD_FAILURE() << "a counter that is no number was read";
  } catch (const SettingsError& error) {
    EXPECT_STREQ(error.what(), "'7x' is not a valid integer value");
  }

  const std::optional<StoredPlacement> placement = settings.ReadPlacement("(800x600)", 96);
  ASSERT_TRUE(placement.has_value());
  EXPECT_EQ(placement->normalPosition, "5,6,7,8");
  EXPECT_FALSE(placement->sameResolution);
  EXPECT_EQ(placement->failures, std::vector<std::string>{"'9 6' is not a valid integer value"});

  settings.Store().WriteText(kSection, "FormVersion", "-1");
  EXPECT_FALSE(settings.ReadPlacement("(800x600)", 96).has_value());
  settings.Store().WriteText(kSection, "FormVersion", "zero");
  EXPECT_THROW(settings.ReadPlacement("(800x600)", 96), SettingsError);
}

// The size limit is a key of its own, written only once a limit was set; a value out of
// range is no limit.
TEST(SettingsValuesTest, TheSizeLimitIsWrittenOnceSetAndReadBackWithinItsRange) {
  TempFolder folder;
  const std::string path = folder / "settings.dat";
  ProgramSettings settings(path);
  EngineOptions engine;
  WindowOptions window;
  settings.WriteOptions(engine, window);
  EXPECT_FALSE(settings.Store().ReadText(kSection, "SizeLimitMB").has_value());
  engine.sizeLimitMB = 500;
  settings.WriteOptions(engine, window);
  engine.sizeLimitMB = 0;
  settings.ReadOptions(engine, window);
  EXPECT_EQ(engine.sizeLimitMB, 500);
  engine.sizeLimitMB = 0;
  settings.WriteOptions(engine, window);  // taken off: the key says so
  EXPECT_EQ(settings.Store().ReadText(kSection, "SizeLimitMB"), "0");
  for (const char* stored : {"-5", "99999999999", "big"}) {
    settings.Store().WriteText(kSection, "SizeLimitMB", stored);
    engine.sizeLimitMB = 7;
    settings.ReadOptions(engine, window);
    EXPECT_EQ(engine.sizeLimitMB, 0) << stored;
  }
}

struct SavedBytesCase {
  const char* name;
  const char* before;  // fixture read first; empty: no file
  WindowPlacement placement;
  StoredCounters counters;
  const char* saved;  // fixture: what the window wrote for the same values
};

void PrintTo(const SavedBytesCase& c, std::ostream* out) { *out << c.name; }

class SavedBytesTest : public ::testing::TestWithParam<SavedBytesCase> {};

// The files were written by the program as it was before these values had one owner:
// the same values give the same bytes, and lines the program does not know stay.
TEST_P(SavedBytesTest, ASaveWritesTheBytesTheProgramHasAlwaysWritten) {
  const SavedBytesCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder / "settings.dat";
  if (*c.before != '\0') WriteFile(path, ReadFile(Fixture(c.before)));
  ProgramSettings settings(path);
  settings.Load();
  EngineOptions engine;
  WindowOptions window;
  settings.ReadOptions(engine, window);

  settings.WritePlacement(c.placement);
  settings.WriteOptions(engine, window);
  settings.WriteCounters(c.counters);
  ASSERT_TRUE(settings.Save());

  EXPECT_EQ(ReadFile(path), ReadFile(Fixture(c.saved)));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SavedBytesTest,
    ::testing::Values(SavedBytesCase{"FirstRun", "", {1, 0, 96, "(800x800)", "-1,-1,-1,-1", "0,0,765,472"}, {0, 0, 0},
                                     "settings-first-run-saved.dat"},
                      SavedBytesCase{"KeptLines",
                                     "settings-kept-lines.dat",
                                     {1, 0, 96, "(800x800)", "0,0,-1,-1", "10,20,775,572"},
                                     {0, 12, 0},
                                     "settings-kept-lines-saved.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace replivo
