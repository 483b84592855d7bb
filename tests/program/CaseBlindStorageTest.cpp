// The real program with its storage folder on a drive that ignores letter case (exFAT, as
// most USB sticks and backup disks come): two sources whose paths differ only in letter
// case would share one copy there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ProgramSupport.h"
#include "engine/CloneIndex.h"
#include "platform/FileSystem.h"
#include "storage/SettingsStore.h"
#include "support/ExfatLoopDrive.h"

namespace replivo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Program;
using testing::ReadFile;
using testing::WriteFile;

constexpr const char* kReason =
    "would be one file on the storage drive: the storage drive does not tell letter case apart";

class CaseBlindStorageTest : public testing::ProgramFixture {
 protected:
  void SetUp() override {
    for (const std::string& source : Twins()) WriteFile(source, "contents of " + source);
    WriteFile(plain, "an ordinary file");
    WriteFile(data + "/folders.dat", watched + "\r\n");
    WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  }
  std::vector<std::string> Twins() const {
    return {watched + "/Report.txt", watched + "/report.txt", watched + "/Docs/x.txt", watched + "/docs/x.txt"};
  }
  // How often the log names both paths with the reason, in either order.
  static std::size_t TwinLines(const std::string& log, const std::string& a, const std::string& b) {
    std::size_t count = 0;
    for (const std::string& line : {"Not copied, \"" + a + "\" and \"" + b + "\" " + kReason + "\n",
                                    "Not copied, \"" + b + "\" and \"" + a + "\" " + kReason + "\n"}) {
      for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    }
    return count;
  }
  bool BothPairsLogged(Program& program) {
    return testing::WaitUntil([&] {
      program.WaitForOutput("\x01", 50);
      return TwinLines(program.Errors(), Twins()[0], Twins()[1]) > 0 &&
             TwinLines(program.Errors(), Twins()[2], Twins()[3]) > 0;
    });
  }
  std::vector<std::string> Marked(const std::vector<std::string>& sources) {
    CloneIndex index(data + "/clone-index.db", [](const std::string& line) { ADD_FAILURE() << line; });
    const StorageFolderId copiesThere = index.FindStorageFolder(storage).id;
    std::vector<std::string> marked;
    for (const std::string& source : sources) {
      if (index.IsMarked(copiesThere, source, *platform::StampOf(source))) marked.push_back(source);
    }
    return marked;
  }
  // Every regular file below the storage folder's copy of the watched folder.
  std::set<std::string> CopiesBelowWatched() const {
    std::set<std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(storage + watched, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_regular_file(error)) files.insert(fs::relative(it->path(), storage + watched, error).string());
    }
    return files;
  }
  std::int64_t CloneCount() const {
    return SettingsStore::Load(data + "/settings.dat").ReadInteger("Replivo", "clone_count", -1);
  }
  void End(Program& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
  }

  std::string plain = watched + "/plain.txt";
};

TEST_F(CaseBlindStorageTest, TwinsAreLeftUncopiedAndMarkedWithALineWhileTheOtherFilesAreCopied) {
  testing::ExfatLoopDrive drive;
  const std::string whyNot = drive.Create(folder / "storage.img", storage, 16);
  if (!whyNot.empty()) GTEST_SKIP() << "no exFAT drive: " << whyNot;

  {
    Program program({"--data-dir", data}, Offscreen());
    ASSERT_TRUE(CopyArrives(plain, "an ordinary file")) << program.Errors();
    ASSERT_TRUE(BothPairsLogged(program)) << program.Errors();
    End(program);
    // Once per pair and run.
    EXPECT_EQ(TwinLines(program.Errors(), Twins()[0], Twins()[1]), 1u) << program.Errors();
    EXPECT_EQ(TwinLines(program.Errors(), Twins()[2], Twins()[3]), 1u) << program.Errors();
  }
  // Neither twin was copied over the other, no folder for them was made, and only the real
  // copy counts.
  EXPECT_EQ(CopiesBelowWatched(), std::set<std::string>{"plain.txt"});
  EXPECT_EQ(CloneCount(), 1);
  EXPECT_EQ(Marked(Twins()), Twins());
  EXPECT_THAT(Marked({plain}), ::testing::IsEmpty());

  // The next start finds the twins marked and again copies neither.
  {
    Program program({"--data-dir", data}, Offscreen());
    ASSERT_TRUE(BothPairsLogged(program)) << program.Errors();
    End(program);
  }
  EXPECT_EQ(CopiesBelowWatched(), std::set<std::string>{"plain.txt"});
  EXPECT_EQ(CloneCount(), 1);
  EXPECT_EQ(Marked(Twins()), Twins());
}

TEST_F(CaseBlindStorageTest, OnAStorageFolderThatTellsLetterCaseApartTwinsAreCopiedAsAnyFile) {
  fs::create_directories(storage);
  Program program({"--data-dir", data}, Offscreen());
  for (const std::string& source : Twins()) ASSERT_TRUE(CopyArrives(source, "contents of " + source)) << program.Errors();
  ASSERT_TRUE(CopyArrives(plain, "an ordinary file")) << program.Errors();
  End(program);
  EXPECT_THAT(program.Errors(), Not(HasSubstr(kReason)));
  EXPECT_EQ(CloneCount(), 5);
  EXPECT_THAT(Marked(Twins()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace replivo
