// The real program, started as a user or a service manager would start it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ProgramSupport.h"
#include "support/DamagedFile.h"
#include "support/OtherUser.h"
#include "storage/ListFile.h"
#include "platform/StorageWriter.h"
#include "storage/SettingsStore.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using testing::ReadFile;
using testing::Program;
using testing::TempFolder;
using testing::Occurrences;
using testing::WriteFile;

class ProgramTest : public testing::ProgramFixture {};

TEST_F(ProgramTest, AnEndSignalClosesAsTheWindowWouldSavingQueueAndCounters) {
  WriteFile(data + "/queue.dat", "/b\r\n/a\r\n");
  WriteFile(data + "/settings.dat", "[Replivo]\r\nclone_count=5\r\nclone_size=5368709120\r\n\r\n");
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    Program program({"--data-dir", data}, Offscreen());
    ASSERT_TRUE(program.WaitForOutput("Replivo started.\n")) << program.Errors();
    program.Signal(signal);
    EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
    EXPECT_EQ(ReadFile(data + "/queue.dat"), "/a\r\n/b\r\n");
    const std::string settings = ReadFile(data + "/settings.dat");
    EXPECT_THAT(settings, HasSubstr("clone_count=5\r\n"));
    EXPECT_THAT(settings, HasSubstr("clone_size=5368709120\r\n"));
    EXPECT_THAT(settings, HasSubstr("queue_size=0\r\n"));
  }
}

// An end signal in the middle of a clone run: the copies the runs put in place while they
// end are counted in the stored counters and leave the saved queue, so that every copy in
// the storage folder that is not queued is counted, and every file without a copy is queued.
TEST_F(ProgramTest, ACloseDuringARunStoresCountersThatMatchTheCopiesOnDisk) {
  constexpr int kFiles = 4000;
  std::filesystem::create_directories(watched);
  std::filesystem::create_directories(storage + watched);
  for (int i = 0; i < kFiles; ++i) WriteFile(watched + "/small-" + std::to_string(i) + ".txt", "file " + std::to_string(i));
  WriteFile(data + "/folders.dat", watched + "\r\n");
  WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");

  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Replivo started.\n")) << program.Errors();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (testing::NamesIn(storage + watched).size() < kFiles / 5 && std::chrono::steady_clock::now() < deadline) {
    usleep(1000);
  }
  program.Signal(SIGTERM);
  ASSERT_EQ(program.WaitForExit(), 0) << program.Errors();

  std::set<std::string> copied;
  for (const std::string& name : testing::NamesIn(storage + watched)) {
    if (!name.starts_with(platform::kPartialCopyPrefix)) copied.insert(watched + "/" + name);
  }
  ASSERT_LT(copied.size(), static_cast<std::size_t>(kFiles)) << "the run ended before the close";
  const std::vector<std::string> queueEntries = ParseListText(ReadFile(data + "/queue.dat"));
  const std::set<std::string> queued(queueEntries.begin(), queueEntries.end());
  std::int64_t copiedNotQueued = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string source = watched + "/small-" + std::to_string(i) + ".txt";
    if (copied.count(source) == 0) {
      EXPECT_EQ(queued.count(source), 1u) << source << " has no copy and is not queued";
    } else if (queued.count(source) == 0) {
      ++copiedNotQueued;
    }
  }
  const SettingsStore settings = SettingsStore::Load(data + "/settings.dat");
  EXPECT_EQ(settings.ReadInteger("Replivo", "clone_count", -1), copiedNotQueued)
      << copied.size() << " copies, " << queued.size() << " queued";
}

TEST_F(ProgramTest, ASecondStartAsksTheRunningCopyAndTouchesNoFile) {
  Program first({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(first.WaitForOutput("Replivo started.\n")) << first.Errors();
  // The running copy's own status file is written on a thread of its own once it started.
  ASSERT_TRUE(testing::WaitUntil([&] { return testing::Exists(data + "/status.json"); }));
  const auto before = std::filesystem::last_write_time(data + "/clone-index.db");
  const auto namesBefore = testing::NamesIn(data);

  Program second({"--data-dir", data}, Offscreen());
  EXPECT_EQ(second.WaitForExit(), 0) << second.Errors();
  EXPECT_THAT(second.Errors(), ::testing::Not(HasSubstr("Replivo started.")));
  EXPECT_EQ(testing::NamesIn(data), namesBefore);
  EXPECT_EQ(std::filesystem::last_write_time(data + "/clone-index.db"), before);

  first.Signal(SIGTERM);
  EXPECT_EQ(first.WaitForExit(), 0);
}

// After `su` the runtime folder named is still the first user's, which this one may not
// write, or whose lock would keep that user from starting: the program starts all the
// same, its lock in the data folder, which it makes for the user alone.
TEST_F(ProgramTest, ARuntimeFolderThatIsNotTheUsersOwnIsLeftAlone) {
  if (!testing::GiveToOtherUser(runtime)) GTEST_SKIP() << testing::kNoOtherUser;
  Program program({"--no-window", "--data-dir", data}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Replivo started.\n")) << program.Errors();
  EXPECT_TRUE(testing::Exists(data + "/REPLIVO.lock"));
  EXPECT_TRUE(std::filesystem::is_empty(runtime));
  struct stat info {};
  ASSERT_EQ(stat(data.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
}

// The whole road of a change in the real program: the catch-up scan at start finds what
// changed while it was not running, the watcher finds what changes while it runs, and the
// copies land in the storage folder without a click.
TEST_F(ProgramTest, ChangesAreCopiedWithoutAClickFromStartToEnd) {
  WatchOneFolderWithAFileChangedBeforeTheStart();

  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Replivo started.\n")) << program.Errors();
  EXPECT_TRUE(CopyArrives(watched + "/while-away.txt", "written while it was not running")) << program.Errors();
  WriteFile(watched + "/new.txt", "written while it runs");
  EXPECT_TRUE(CopyArrives(watched + "/new.txt", "written while it runs")) << program.Errors();

  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0);
  EXPECT_THAT(program.Errors(), HasSubstr("Starting folder scan..."));
  EXPECT_THAT(ReadFile(data + "/settings.dat"), HasSubstr("StorageDir_Text=" + storage + "\r\n"));
}

// The engine alone, as a service manager starts it on a machine without a desktop: no
// display is named and none is needed.
TEST_F(ProgramTest, WithoutAWindowItCopiesChangesAndSavesAtTheEndSignal) {
  WatchOneFolderWithAFileChangedBeforeTheStart();

  Program program({"--no-window", "--data-dir", data}, {{"XDG_RUNTIME_DIR", runtime}, {"HOME", folder.path()}});
  ASSERT_TRUE(program.WaitForOutput("Replivo started.\n")) << program.Errors();
  EXPECT_TRUE(CopyArrives(watched + "/while-away.txt", "written while it was not running")) << program.Errors();
  WriteFile(watched + "/new.txt", "written while it runs");
  EXPECT_TRUE(CopyArrives(watched + "/new.txt", "written while it runs")) << program.Errors();

  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
  EXPECT_THAT(program.Errors(), HasSubstr("Starting folder scan..."));
  EXPECT_THAT(program.Errors(), ::testing::Not(HasSubstr("QT_QPA_PLATFORM")));
  // The counters are written only by the close; each copy counts, and a file may be
  // copied more than once when the watcher sees it change twice.
  const std::string settings = ReadFile(data + "/settings.dat");
  EXPECT_THAT(settings, HasSubstr("StorageDir_Text=" + storage + "\r\n"));
  EXPECT_THAT(settings, HasSubstr("queue_size="));
  auto number = [&](const std::string& key) {
    const std::size_t at = settings.find("\n" + key + "=");
    return at == std::string::npos ? -1 : std::stoll(settings.substr(at + key.size() + 2));
  };
  EXPECT_GE(number("clone_count"), 2) << settings;
  EXPECT_GE(number("clone_size"), static_cast<long long>(std::string("written while it was not running").size() +
                                                         std::string("written while it runs").size()))
      << settings;
}

TEST_F(ProgramTest, WithoutADisplayItSaysHowToRunOffscreen) {
  Program program({"--data-dir", data}, {{"XDG_RUNTIME_DIR", runtime}});
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_THAT(program.Errors(), HasSubstr("QT_QPA_PLATFORM=offscreen"));
  EXPECT_FALSE(std::filesystem::exists(data));
}

// A mistyped option ends the start before anything is read, written or shown.
TEST_F(ProgramTest, AnUnknownOptionIsNamedWithTheUsageAndStartsNothing) {
  std::filesystem::create_directories(data);
  const std::vector<std::vector<std::string>> lines = {
      {"-v", "--data-dir", data},
      {"--data-dir", data, "-x"},
      {"--data-dir", data, "--frobnicate", "firstrun"},
  };
  for (const std::vector<std::string>& arguments : lines) {
    const std::string option = arguments[0] == "-v" ? "-v" : arguments[2];
    Program program(arguments, Offscreen());
    EXPECT_EQ(program.WaitForExit(), 2) << program.Errors();
    EXPECT_THAT(program.Errors(), ::testing::StartsWith("replivo: Unknown option " + option + "\nUsage: replivo "));
    EXPECT_TRUE(std::filesystem::is_empty(data)) << option;
    EXPECT_TRUE(std::filesystem::is_empty(runtime)) << option;
  }
}

TEST_F(ProgramTest, AnUnreadableSettingsFileStopsTheStart) {
  // A socket in the settings file's place is there but cannot be opened, even by root.
  std::filesystem::create_directories(data);
  const int listener = testing::BindSocketAt(data + "/settings.dat");

  Program program({"--data-dir", data}, Offscreen());
  EXPECT_EQ(program.WaitForExit(), 1);
  EXPECT_THAT(program.Errors(), HasSubstr("Cannot open file \"" + data + "/settings.dat\""));
  EXPECT_FALSE(std::filesystem::exists(data + "/queue.dat"));
  close(listener);
}

// 100 MB of noise in the settings file and a queue file of one 100 MB line, as a broken
// disk may leave them: the program says which value it cannot read, runs on, ends
// normally at the end signal, and saves the queue line whole.
TEST_F(ProgramTest, HugeNoiseInTheSettingsAndQueueFilesIsReportedAndNothingIsLost) {
  constexpr std::size_t kSize = 100u << 20;
  std::filesystem::create_directories(data);
  testing::WriteNoiseFile(data + "/settings.dat", "[Replivo]\r\nclone_count=", testing::Noise::Binary, 3, kSize);
  testing::WriteNoiseFile(data + "/queue.dat", "", testing::Noise::OneLongLine, 4, kSize);

  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("is not a valid integer value\n", 60000)) << program.Errors().substr(0, 2000);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(60000), 0) << program.Errors().substr(0, 2000);
  EXPECT_TRUE(testing::HoldsNoise(data + "/queue.dat", "", testing::Noise::OneLongLine, 4, kSize, "\r\n"));
}



// Without a window nobody sees the status line or a balloon: standard error must say why
// nothing is copied, once, not after every change.
TEST_F(ProgramTest, WithoutAWindowAMissingStorageFolderIsReportedOnceWhileChangesQueue) {
  std::filesystem::create_directories(watched);
  WriteFile(data + "/folders.dat", watched + "\r\n");
  WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  Program program({"--no-window", "--data-dir", data}, {{"XDG_RUNTIME_DIR", runtime}, {"HOME", folder.path()}});
  // The warning names the folder that was chosen. It may come before the watcher is set
  // up; the catch-up scan starts once it is, so the changes below are reported after it.
  const std::string warning = "Storage folder not found: " + storage + "\n";
  ASSERT_TRUE(program.WaitForOutput(warning)) << program.Errors();
  ASSERT_TRUE(program.WaitForOutput("Folder scan complete\n")) << program.Errors();
  for (int i = 0; i < 3; ++i) {
    WriteFile(watched + "/change" + std::to_string(i) + ".txt", "x");
    ASSERT_TRUE(program.WaitForOutput("neCreate => " + watched + "/change" + std::to_string(i) + ".txt")) << program.Errors();
    usleep(700000);  // past the live-cloning delay, so that each change could start a run
  }
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
  EXPECT_EQ(Occurrences(program.Errors(), warning), 1u) << program.Errors();
  EXPECT_EQ(Occurrences(program.Errors(), "Please select a storage directory!"), 0u) << program.Errors();
  EXPECT_THAT(ReadFile(data + "/queue.dat"), HasSubstr(watched + "/change2.txt"));
}

TEST_F(ProgramTest, WithoutAWindowAnEmptyFolderListIsReported) {
  std::filesystem::create_directories(storage);
  WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  Program program({"--no-window", "--data-dir", data}, {{"XDG_RUNTIME_DIR", runtime}, {"HOME", folder.path()}});
  ASSERT_TRUE(program.WaitForOutput("Please select folders to monitor!\n")) << program.Errors();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
  EXPECT_THAT(program.Errors(), ::testing::Not(HasSubstr("Please select a storage directory!")));
  EXPECT_THAT(program.Errors(), ::testing::Not(HasSubstr("Storage folder not found")));
}

// A new file every 0.4 s keeps the events from ever settling; the copies must not wait
// for the stream to end.
TEST_F(ProgramTest, ASteadyStreamOfNewFilesIsCopiedWhileItLasts) {
  std::filesystem::create_directories(watched);
  std::filesystem::create_directories(storage);
  WriteFile(data + "/folders.dat", watched + "\r\n");
  WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  Program program({"--no-window", "--data-dir", data}, {{"XDG_RUNTIME_DIR", runtime}, {"HOME", folder.path()}});
  ASSERT_TRUE(program.WaitForOutput("Folder scan complete\n")) << program.Errors();
  bool firstCopiedDuringTheStream = false;
  for (int i = 0; i < 15; ++i) {
    WriteFile(watched + "/stream" + std::to_string(i) + ".txt", "item " + std::to_string(i));
    usleep(400000);
    if (std::filesystem::exists(storage + watched + "/stream0.txt")) firstCopiedDuringTheStream = true;
  }
  EXPECT_TRUE(firstCopiedDuringTheStream) << program.Errors();
  EXPECT_TRUE(CopyArrives(watched + "/stream14.txt", "item 14")) << program.Errors();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
}

// An end asked for by the system always ends the program: what cannot be saved is logged,
// the rest is saved, and the exit status says that something was not saved.
TEST_F(ProgramTest, AnEndSignalEndsTheProgramWhenTheQueueFileCannotBeWritten) {
  std::filesystem::create_directories(data + "/queue.dat");  // no file can take its place
  for (int signal : {SIGTERM, SIGTERM}) {
    Program program({"--data-dir", data}, Offscreen());
    ASSERT_TRUE(program.WaitForOutput("Replivo started.\n")) << program.Errors();
    program.Signal(signal);
    EXPECT_EQ(program.WaitForExit(), 1) << program.Errors();
    EXPECT_THAT(program.Errors(), HasSubstr(data + "/queue.dat"));
    EXPECT_THAT(ReadFile(data + "/settings.dat"), HasSubstr("clone_count=0\r\n"));
    std::filesystem::remove(data + "/settings.dat");
  }
}

TEST_F(ProgramTest, AnEndSignalWhileTheFirstRunQuestionIsOpenEndsTheProgram) {
  Program program({"--data-dir", data, "firstrun"}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Replivo started.\n")) << program.Errors();
  usleep(300000);  // the question is open now
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(10000), 0) << program.Errors();
  EXPECT_THAT(ReadFile(data + "/settings.dat"), HasSubstr("clone_count=0\r\n"));
}

}  // namespace
}  // namespace replivo
