// The real program when the user picks another storage folder and later goes back to the
// first one: each folder gets every file it has no copy of, and only those.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>

#include <string>
#include <vector>

#include "ProgramSupport.h"
#include "storage/ListFile.h"

namespace replivo {
namespace {

using testing::Program;
using testing::ReadFile;
using testing::WriteFile;

class StorageChoiceTest : public testing::ProgramFixture {
 protected:
  StorageChoiceTest() {
    for (int i = 0; i < kFiles; ++i) WriteFile(Source(i), Contents(i, 1));
    WriteFile(data + "/folders.dat", watched + "\r\n");
  }
  static constexpr int kFiles = 40;
  std::string Source(int i) const { return watched + "/sub" + std::to_string(i % 4) + "/file" + std::to_string(i); }
  static std::string Contents(int i, int version) {
    return "file " + std::to_string(i) + " version " + std::to_string(version);
  }
  void Choose(const std::string& storageFolder) {
    WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storageFolder + "\r\n\r\n");
  }
  // Starts the program, waits until the storage folder holds every file at the version
  // given (one file may be at another), and ends it as a service manager would.
  void RunUntilCopied(const std::string& storageFolder, int changedFile = -1, int changedVersion = 0) {
    Program program({"--data-dir", data}, Offscreen());
    for (int i = 0; i < kFiles; ++i) {
      const std::string expected = Contents(i, i == changedFile ? changedVersion : 1);
      bool arrived = false;
      for (int waited = 0; waited < 20000 && !arrived; waited += 20) {
        arrived = std::filesystem::exists(storageFolder + Source(i)) && ReadFile(storageFolder + Source(i)) == expected;
        if (!arrived) usleep(20000);
      }
      ASSERT_TRUE(arrived) << storageFolder + Source(i) << "\n" << program.Errors();
    }
    program.Signal(SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0) << program.Errors();
    // Nothing was left waiting: whatever the start-up scan found was copied.
    EXPECT_TRUE(ParseListText(ReadFile(data + "/queue.dat")).empty()) << ReadFile(data + "/queue.dat");
  }
  static ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
  }
};

TEST_F(StorageChoiceTest, ANewStorageFolderGetsEveryFileAndTheOldOneOnlyWhatChangedMeanwhile) {
  const std::string first = folder / "first";
  const std::string second = folder / "second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);

  Choose(first);
  ASSERT_NO_FATAL_FAILURE(RunUntilCopied(first));
  const ino_t untouched = InodeOf(first + Source(1));

  // A new, empty storage folder: the marks say every file was copied, but into the first.
  WriteFile(Source(0), Contents(0, 2));
  Choose(second);
  ASSERT_NO_FATAL_FAILURE(RunUntilCopied(second, 0, 2));

  // Back to the first: it has all but the file changed meanwhile.
  Choose(first);
  ASSERT_NO_FATAL_FAILURE(RunUntilCopied(first, 0, 2));
  EXPECT_EQ(InodeOf(first + Source(1)), untouched) << "a file the first folder had was copied again";
}

}  // namespace
}  // namespace replivo
