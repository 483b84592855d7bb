// The real program where a copy could land in a place the user never chose: over its own
// source, among the program's own data files, or on a new drive taken for an old one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "ProgramSupport.h"
#include "support/ScopedMount.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Program;
using testing::ReadFile;
using testing::ScopedMount;
using testing::WaitUntil;
using testing::WriteFile;

ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class CopyPlacementTest : public testing::ProgramFixture {
 protected:
  void Configure(const std::string& dataFolder, const std::string& storageFolder, const std::string& listed) {
    WriteFile(dataFolder + "/folders.dat", listed + "\r\n");
    WriteFile(dataFolder + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storageFolder + "\r\n\r\n");
  }
  void End(Program& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
  }
};

// ---- The program's own data folder ----

struct DataFolderCase {
  const char* what;
  bool givenOnTheCommandLine;  // else the default, below $XDG_CONFIG_HOME
};

class DataFolderInsideTheWatchedFolderTest : public CopyPlacementTest,
                                             public ::testing::WithParamInterface<DataFolderCase> {};

// Every save of the queue, the index or the notes would otherwise be reported, queued and
// copied, which writes them again, without end.
TEST_P(DataFolderInsideTheWatchedFolderTest, ItIsNeitherWatchedNorScannedNorCopied) {
  std::map<std::string, std::string> environment = Offscreen();
  std::vector<std::string> arguments;
  std::string dataFolder;
  if (GetParam().givenOnTheCommandLine) {
    dataFolder = watched + "/replivo-data";
    arguments = {"--data-dir", dataFolder};
  } else {
    environment["XDG_CONFIG_HOME"] = watched + "/settings";
    dataFolder = watched + "/settings/replivo";
  }
  std::filesystem::create_directories(storage);
  Configure(dataFolder, storage, watched);
  WriteFile(watched + "/first.txt", "there before the start");

  Program program(arguments, environment);
  ASSERT_TRUE(CopyArrives(watched + "/first.txt", "there before the start")) << program.Errors();
  WriteFile(watched + "/second.txt", "written while it runs");
  ASSERT_TRUE(CopyArrives(watched + "/second.txt", "written while it runs")) << program.Errors();
  // The saves that follow each batch and the queue's settling would be copied within
  // seconds; none may be.
  EXPECT_FALSE(WaitUntil([&] { return std::filesystem::exists(storage + dataFolder); }, 7000))
      << "the data folder was copied\n" << program.Errors();
  End(program);
  EXPECT_THAT(program.Errors(), Not(HasSubstr(" => " + dataFolder)));
  EXPECT_FALSE(std::filesystem::exists(storage + dataFolder));
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFolderInsideTheWatchedFolderTest,
                         ::testing::Values(DataFolderCase{"given", true}, DataFolderCase{"default", false}),
                         [](const ::testing::TestParamInfo<DataFolderCase>& info) {
                           return std::string(info.param.what);
                         });

// ---- A copy that would replace its own source ----

// A program keeps appending to a watched file while Replivo runs: every line it wrote
// must still be in the file, which must still be the same file.
void AppendWhileItRuns(const std::string& file, const std::function<void()>& whileAppending) {
  const ino_t before = InodeOf(file);
  FILE* writer = std::fopen(file.c_str(), "a");
  ASSERT_NE(writer, nullptr);
  std::string expected = ReadFile(file);
  std::atomic<bool> stop{false};
  std::thread appending([&] {
    for (int line = 0; !stop; ++line) {
      const std::string text = "line " + std::to_string(line) + "\n";
      std::fputs(text.c_str(), writer);
      std::fflush(writer);
      expected += text;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  whileAppending();
  stop = true;
  appending.join();
  std::fclose(writer);
  EXPECT_EQ(InodeOf(file), before) << "the source was replaced";
  EXPECT_EQ(ReadFile(file), expected) << "lines written to the source were lost";
}

TEST_F(CopyPlacementTest, TheRootFolderAsStorageFolderIsRefusedAndNothingIsWrittenThere) {
  const bool markerThereBefore = std::filesystem::exists("/.replivo-storage");
  WriteFile(watched + "/log.txt", "first line\n");
  Configure(data, "/", watched);
  // Queued when the program last ran: a run copies it without a scan.
  WriteFile(data + "/queue.dat", watched + "/log.txt\r\n");
  AppendWhileItRuns(watched + "/log.txt", [&] {
    Program program({"--data-dir", data}, Offscreen());
    EXPECT_TRUE(program.WaitForOutput("Storage folder not usable, each copy would replace the file it copies: /\n"))
        << program.Errors();
    // A change while it runs is not copied over itself either.
    WriteFile(watched + "/changed.txt", "new");
    usleep(1500000);
    End(program);
    EXPECT_THAT(program.Errors(), Not(HasSubstr("Error copying")));
  });
  EXPECT_EQ(ReadFile(watched + "/changed.txt"), "new");
  if (!markerThereBefore) {
    EXPECT_FALSE(std::filesystem::exists("/.replivo-storage")) << "a marker was written into /";
  }
}

// The storage folder holds a mount of the folder the watched folder lies in, so that the
// copy's place is the source itself under another path.
TEST_F(CopyPlacementTest, AStorageFolderThatLeadsBackToTheSourcesThroughAMountIsRefused) {
  // The first folder of the watched folder's path, such as "tmp".
  const std::string firstFolder = std::next(std::filesystem::path(watched).begin())->string();
  ScopedMount leadBack;
  std::filesystem::create_directories(storage);
  if (!leadBack.Mount("/" + firstFolder, storage + "/" + firstFolder, nullptr, MS_BIND, "")) {
    GTEST_SKIP() << "mounting is not allowed here (" << leadBack.Error() << ")";
  }
  WriteFile(watched + "/log.txt", "first line\n");
  Configure(data, storage, watched);
  AppendWhileItRuns(watched + "/log.txt", [&] {
    Program program({"--data-dir", data}, Offscreen());
    EXPECT_TRUE(program.WaitForOutput("Storage folder not usable, each copy would replace the file it copies: " +
                                      storage + "\n"))
        << program.Errors();
    usleep(1500000);
    End(program);
  });
}

// ---- A watched folder inside the storage folder ----

TEST_F(CopyPlacementTest, AWatchedFolderInsideTheStorageFolderIsSaidNotToBeBackedUp) {
  const std::string inside = storage + "/documents";
  std::filesystem::create_directories(inside);
  WriteFile(inside + "/letter.txt", "dear");
  Configure(data, storage, inside);
  Program program({"--data-dir", data}, Offscreen());
  EXPECT_TRUE(program.WaitForOutput("Not backed up, the folder lies inside the storage folder: " + inside + "\n"))
      << program.Errors();
  End(program);
}

// ---- Earlier versions ----

class KeptVersionTest : public CopyPlacementTest, public ::testing::WithParamInterface<bool> {};

// A large file saved over with a few bytes while the program runs: the copy is the new
// file, and the large one is kept whole as its earlier version. With the storage folder
// inside the watched folder, the version made there is neither queued nor copied.
TEST_P(KeptVersionTest, AFileSavedOverKeepsItsEarlierCopyAsAVersion) {
  const bool storageInsideWatched = GetParam();
  if (storageInsideWatched) storage = watched + "/backup";
  std::filesystem::create_directories(storage);
  std::string large(std::size_t{1} << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4096);
  const std::string small = "twenty-eight bytes, no more.";
  ASSERT_EQ(small.size(), 28u);
  const std::string file = watched + "/report.doc";
  WriteFile(file, large);
  Configure(data, storage, watched);

  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(CopyArrives(file, large)) << program.Errors();
  WriteFile(file, small);
  ASSERT_TRUE(CopyArrives(file, small)) << program.Errors();
  const std::string versions = storage + "/.replivo-versions" + file;
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(versions); }, 10000)) << program.Errors();
  End(program);

  const std::vector<std::string> names = testing::NamesIn(versions);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].ends_with("Z.doc")) << names[0];
  EXPECT_TRUE(ReadFile(versions + "/" + names[0]) == large) << "the version is not the large copy, whole";
  EXPECT_EQ(ReadFile(storage + file), small);
  EXPECT_THAT(program.Errors(), Not(HasSubstr("Error copying")));
  EXPECT_THAT(program.Errors(), Not(HasSubstr(".replivo-versions")));
}

INSTANTIATE_TEST_SUITE_P(Storage, KeptVersionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "InsideTheWatchedFolder" : "BesideIt");
                         });

// ---- A new drive where the old one was mounted ----

TEST_F(CopyPlacementTest, ANewDriveMountedWhereTheOldOneWasGetsEveryFile) {
  WriteFile(watched + "/a.txt", "a");
  WriteFile(watched + "/sub/b.txt", "b");
  Configure(data, storage, watched);
  {
    ScopedMount oldDrive;
    if (!oldDrive.Mount("tmpfs", storage, "tmpfs", 0, "size=8m")) {
      GTEST_SKIP() << "mounting is not allowed here (" << oldDrive.Error() << ")";
    }
    Program program({"--data-dir", data}, Offscreen());
    ASSERT_TRUE(CopyArrives(watched + "/sub/b.txt", "b")) << program.Errors();
    ASSERT_TRUE(CopyArrives(watched + "/a.txt", "a")) << program.Errors();
    End(program);
  }
  // The old drive is unplugged; a new, empty one is mounted at the same place.
  ScopedMount newDrive;
  ASSERT_TRUE(newDrive.Mount("tmpfs", storage, "tmpfs", 0, "size=8m")) << newDrive.Error();
  Program program({"--data-dir", data}, Offscreen());
  EXPECT_TRUE(CopyArrives(watched + "/a.txt", "a")) << program.Errors();
  EXPECT_TRUE(CopyArrives(watched + "/sub/b.txt", "b")) << program.Errors();
  End(program);
  EXPECT_THAT(program.Errors(), Not(HasSubstr("Storage folder not found")));
}

}  // namespace
}  // namespace replivo
