// The settings file on Windows: beside the executable, with Windows paths as values and
// the read-only attribute as the mark that keeps it unchanged.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/win/WinText.h"
#include "storage/SettingsStore.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using testing::NamesIn;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Sections and keys are found whatever their case: the text written under "Replivo" is read back
// further down as "REPLIVO" and "storagedir_text".
constexpr const char* kSection = "Replivo";

TEST(WinSettingsStoreTest, ValuesComeBackAsWrittenInTheFilesOwnForm) {
  TempFolder folder;
  const std::string path = folder.path() + "\\settings.dat";
  SettingsStore store(path);
  store.WriteText(kSection, "StorageDir_Text", "D:\\My Backup\\R\xc3\xa9plivo");
  // -5 * 2^30, below the 32-bit minimum of -2147483648, so a count cut to 32 bits anywhere between
  // write and read would show.
  store.WriteInteger(kSection, "clone_count", -5368709120);
  store.WriteFlag(kSection, "AutoStart", true);
  ASSERT_TRUE(store.Save());
  // Compared byte for byte: CR LF line ends, the flag as TRUE, the two UTF-8 bytes of the accented
  // letter unchanged, and one empty line closing the section.
  EXPECT_EQ(ReadFile(path),
            "[Replivo]\r\nStorageDir_Text=D:\\My Backup\\R\xc3\xa9plivo\r\nclone_count=-5368709120\r\n"
            "AutoStart=TRUE\r\n\r\n");
  EXPECT_THAT(NamesIn(folder.path()), ElementsAre("settings.dat"));

  const SettingsStore loaded = SettingsStore::Load(path);
  EXPECT_FALSE(loaded.ReadOnly());
  EXPECT_EQ(loaded.ReadText("REPLIVO", "storagedir_text"), "D:\\My Backup\\R\xc3\xa9plivo");
  EXPECT_EQ(loaded.ReadInteger(kSection, "clone_count", 0), -5368709120);
  EXPECT_EQ(loaded.ReadFlag(kSection, "AutoStart"), true);
}

TEST(WinSettingsStoreTest, AFileMarkedReadOnlyIsNeverWritten) {
  TempFolder folder;
  const std::string path = folder.path() + "\\settings.dat";
  WriteFile(path, "[Replivo]\r\nclone_count=3\r\n");
  ASSERT_NE(SetFileAttributesW(platform::Wide(path).c_str(), FILE_ATTRIBUTE_READONLY), 0);
  SettingsStore store = SettingsStore::Load(path);
  EXPECT_TRUE(store.ReadOnly());
  store.WriteInteger(kSection, "clone_count", 4);
  // A store loaded from a marked file drops the write in memory too: the read gives 3, not 4.
  EXPECT_EQ(store.ReadInteger(kSection, "clone_count", 0), 3);
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(ReadFile(path), "[Replivo]\r\nclone_count=3\r\n");

  // Marked read-only after it was loaded: the save writes nothing either.
  ASSERT_NE(SetFileAttributesW(platform::Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL), 0);
  // Loaded while the mark is off, so this store has to notice the attribute at the time of the
  // save.
  SettingsStore writable = SettingsStore::Load(path);
  ASSERT_NE(SetFileAttributesW(platform::Wide(path).c_str(), FILE_ATTRIBUTE_READONLY), 0);
  writable.WriteInteger(kSection, "clone_count", 5);
  EXPECT_FALSE(writable.Save());
  EXPECT_EQ(ReadFile(path), "[Replivo]\r\nclone_count=3\r\n");
  // Windows refuses to delete a file with the read-only attribute, so it is cleared before the
  // folder goes out of scope.
  ASSERT_NE(SetFileAttributesW(platform::Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL), 0);
}

TEST(WinSettingsStoreTest, AFileThatCannotBeWrittenNamesItselfAndKeepsWhatWasThere) {
  TempFolder folder;
  SettingsStore store(folder.path() + "\\missing\\settings.dat");
  store.WriteInteger(kSection, "clone_count", 1);
  try {
    store.Save();
    // Reached whether Save returns true or false: only a thrown FileError passes.
    FAIL() << "a settings file was written into a missing folder";
  } catch (const platform::FileError& failure) {
    EXPECT_THAT(failure.what(), ::testing::StartsWith("Cannot create file \"" + folder.path() + "\\missing\\settings.dat\". "));
  }
  // The failed save creates neither the missing folder nor a stray file.
  EXPECT_TRUE(NamesIn(folder.path()).empty());
}

}  // namespace
}  // namespace replivo
