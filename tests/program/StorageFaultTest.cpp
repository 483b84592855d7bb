// The real program when the storage folder or the watched files let it down: a storage
// folder that goes away or fills up, sources it cannot read, changes faster than the
// kernel can queue them, watched folders that go and come back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramSupport.h"
#include "support/ScopedMount.h"
#include "engine/CloneIndex.h"
#include "platform/FileSystem.h"

namespace replivo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::Launch;
using testing::ScopedMount;
using testing::Program;
using testing::ReadFile;
using testing::WaitUntil;
using testing::Occurrences;
using testing::WriteFile;

bool IsRoot() { return geteuid() == 0; }

// Every regular file below the folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file(error)) files.insert(fs::relative(it->path(), folder, error).string());
  }
  return files;
}

// Lowers the number of events the kernel queues for each new inotify instance and sets it
// back, at the latest when the test ends, whatever happens in between.
class KernelQueueLimit {
 public:
  static constexpr const char* kPath = "/proc/sys/fs/inotify/max_queued_events";
  static int Read() {
    std::ifstream file(kPath);
    int value = 0;
    file >> value;
    return value;
  }
  // False when the value cannot be changed here.
  bool Lower(int value) {
    original_ = Read();
    if (original_ <= 0 || !Write(value)) return false;
    lowered_ = true;
    return true;
  }
  void Restore() {
    if (lowered_) Write(original_);
    lowered_ = false;
  }
  ~KernelQueueLimit() { Restore(); }

 private:
  static bool Write(int value) {
    std::ofstream file(kPath);
    file << value << '\n';
    file.flush();
    return static_cast<bool>(file);
  }
  int original_ = 0;
  bool lowered_ = false;
};

class StorageFaultTest : public testing::ProgramFixture {
 protected:
  // Lists the folders and chooses the storage folder, as the window would have saved them.
  void Configure(const std::vector<std::string>& folders) {
    std::string lines;
    for (const std::string& line : folders) lines += line + "\r\n";
    WriteFile(data + "/folders.dat", lines);
    WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  }
  // The sources that still count as changed since their last copy.
  std::vector<std::string> Marked(const std::vector<std::string>& sources) {
    CloneIndex index(data + "/clone-index.db", [](const std::string& line) { ADD_FAILURE() << line; });
    const StorageFolderId copiesThere = index.FindStorageFolder(storage).id;
    std::vector<std::string> marked;
    for (const std::string& source : sources) {
      const auto stamp = platform::StampOf(source);
      if (stamp && index.IsMarked(copiesThere, source, *stamp)) marked.push_back(source);
    }
    return marked;
  }
  // A generous deadline: a whole tree is copied, and a sanitizer build on a busy machine
  // copies a few dozen files a second.
  bool AllCopiesArrive(const std::vector<std::string>& sources) {
    return WaitUntil(
        [&] {
          return std::all_of(sources.begin(), sources.end(), [&](const std::string& source) {
            return testing::Exists(storage + source) && ReadFile(storage + source) == ReadFile(source);
          });
        },
        90000);
  }
  // Ends the program as a service manager would; it must save and end cleanly.
  void End(Program& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
  }
  // Sources spread over several folders, so that the run creates folders as it goes.
  std::vector<std::string> WriteSources(const std::string& below, int count) {
    std::vector<std::string> sources;
    for (int number = 0; number < count; ++number) {
      sources.push_back(below + "/folder" + std::to_string(number % 20) + "/file" + std::to_string(number) + ".txt");
      WriteFile(sources.back(), "contents of file " + std::to_string(number));
    }
    return sources;
  }
};

// ---- The storage folder goes away during a run ----

class StorageGoneTest : public StorageFaultTest {
 protected:
  enum class Back { InTheSameRun, AtTheNextStart };

  // Copies a tree, takes the storage folder away once the first copies are in, and brings
  // it back: the run stops as paused with every entry kept, and the copying completes once
  // the folder is back, in the same run or after a restart.
  void TakeStorageAwayDuringARun(const std::function<void()>& takeAway, const std::function<void()>& bringBack,
                                 const std::string& seenWhileGone, Back back) {
    // Enough files that the run cannot be over between its first batch of copies and the
    // test's look.
    const std::vector<std::string> sources = WriteSources(watched, 4000);
    Configure({watched});

    auto program = std::make_unique<Program>(std::vector<std::string>{"--data-dir", data}, Offscreen());
    ASSERT_TRUE(WaitUntil([&] { return !FilesBelow(storage).empty(); })) << program->Errors();
    takeAway();

    ASSERT_TRUE(program->WaitForOutput("Storage folder not found: " + storage + "\n")) << program->Errors();
    // Nothing was put where the storage folder was, not even into the place its drive was
    // mounted on.
    EXPECT_THAT(FilesBelow(storage), ::testing::IsEmpty());
    // What was copied into the folder before it went; a copy being written then may still
    // be put in place there, so the count is final once the program has ended.
    auto copiedBeforeItWent = [&] {
      std::set<std::string> copied;
      for (const std::string& file : FilesBelow(seenWhileGone)) copied.insert("/" + file);
      return copied;
    };
    ASSERT_LT(copiedBeforeItWent().size(), sources.size()) << "the run was over before the storage folder went";

    if (back == Back::AtTheNextStart) {
      End(*program);
      const std::set<std::string> copied = copiedBeforeItWent();
      std::set<std::string> notCopied;
      for (const std::string& source : sources) {
        if (!copied.count(source)) notCopied.insert(source);
      }
      // Every file not copied keeps its mark, so the next start's scan finds it, whether it
      // was queued or the scan had not reached it yet (copying begins while the scan runs).
      // The queue file holds only sources; a copy the end cut short is put in place but its
      // entry stays, to be copied again.
      std::istringstream lines(ReadFile(data + "/queue.dat"));
      for (std::string line; std::getline(lines, line);) {
        EXPECT_THAT(sources, ::testing::Contains(line.substr(0, line.size() - 1)));
      }
      const std::vector<std::string> waiting(notCopied.begin(), notCopied.end());
      EXPECT_EQ(Marked(waiting), waiting);
      bringBack();
      program = std::make_unique<Program>(std::vector<std::string>{"--data-dir", data}, Offscreen());
    } else {
      bringBack();
      // The paused run goes on by itself once the folder is back: no change, no scan and
      // no click starts it.
      const bool resumed = AllCopiesArrive(sources);
      program->WaitForOutput("\x01", 100);
      EXPECT_TRUE(resumed) << program->Errors();
      // One line when it went and one when it came back, however many runs noticed.
      EXPECT_EQ(Occurrences(program->Errors(), "Storage folder not found: " + storage + "\n"), 1u) << program->Errors();
      EXPECT_EQ(Occurrences(program->Errors(), "Storage folder available again: " + storage + "\n"), 1u)
          << program->Errors();
    }
    // A change is copied too.
    WriteFile(watched + "/after.txt", "written once the storage folder was back");
    std::vector<std::string> expected = sources;
    expected.push_back(watched + "/after.txt");
    const bool allArrived = AllCopiesArrive(expected);
    program->WaitForOutput("\x01", 100);  // collects what it logged, for the message below
    EXPECT_TRUE(allArrived) << program->Errors();
    End(*program);
    EXPECT_THAT(Marked(sources), ::testing::IsEmpty());
    EXPECT_THAT(program->Errors(), Not(HasSubstr("Error copying")));
  }

  // The drive holding the storage folder is a mount of a small tmpfs that stays mounted
  // elsewhere, so that the test still sees what was copied before; it is unmounted as
  // `umount -l` does, and mounted again to bring the drive back. below: where the storage
  // folder is on the drive ("" for its mount point itself).
  void UnmountTheDriveDuringARun(const std::string& below, Back back) {
    ScopedMount disk;
    ScopedMount drive;
    const std::string diskPath = folder / "disk";
    const std::string drivePath = folder / "drive";
    if (!disk.Mount("tmpfs", diskPath, "tmpfs", 0, "size=64m")) {
      GTEST_SKIP() << "mounting is not allowed here (" << disk.Error() << "); the rename case covers the rest";
    }
    ASSERT_TRUE(drive.Mount(diskPath, drivePath, nullptr, MS_BIND, "")) << drive.Error();
    storage = drivePath + below;
    fs::create_directories(storage);
    TakeStorageAwayDuringARun([&] { drive.Detach(); },
                              [&] { ASSERT_TRUE(drive.Mount(diskPath, drivePath, nullptr, MS_BIND, "")); },
                              diskPath + below, back);
  }
};

TEST_F(StorageGoneTest, RenamedAwayDuringARun) {
  const std::string away = storage + ".away";
  fs::create_directories(storage);
  TakeStorageAwayDuringARun([&] { fs::rename(storage, away); }, [&] { fs::rename(away, storage); }, away,
                            Back::InTheSameRun);
}

TEST_F(StorageGoneTest, ItsFileSystemUnmountedDuringARun) {
  UnmountTheDriveDuringARun("/backup", Back::AtTheNextStart);
}

// The storage folder is the drive's mount point itself: unmounted, the empty folder it
// was mounted on is still there, on the system disk. That folder is not the storage
// folder; once the drive is mounted again, the run goes on into it by itself.
TEST_F(StorageGoneTest, ItsDriveUnmountedLeavingTheEmptyMountPoint) {
  UnmountTheDriveDuringARun("", Back::InTheSameRun);
}

// ---- The storage file system fills up ----

// Fills the drive the folder is on until a write fails for want of room.
void FillDrive(const std::string& filler) {
  std::ofstream file(filler, std::ios::binary);
  const std::string block(4096, 'f');
  while (file.write(block.data(), static_cast<std::streamsize>(block.size())) && file.flush()) {
  }
}

// A file too large for this process fails alone: the run goes on with the next.
TEST_F(StorageFaultTest, AFileOverTheFileSizeLimitFailsAndTheRunGoesOn) {
  constexpr std::size_t kLimit = 256 * 1024;
  Launch launch;
  launch.fileSizeLimit = kLimit;
  fs::create_directories(storage);
  const std::string big = watched + "/a-big.bin";
  const std::string small = watched + "/b-small.txt";
  WriteFile(big, std::string(4 * kLimit, 'x'));
  WriteFile(small, "fits");
  Configure({watched});

  Program program({"--data-dir", data}, Offscreen(), launch);
  EXPECT_TRUE(AllCopiesArrive({small})) << program.Errors();
  EXPECT_TRUE(program.WaitForOutput("Error copying \"" + big + "\" to \"" + storage + big + "\". File too large\n"))
      << program.Errors();
  End(program);

  // No partial copy is left behind.
  EXPECT_EQ(testing::NamesIn(storage + watched), std::vector<std::string>{"b-small.txt"});
  EXPECT_EQ(Marked({big, small}), std::vector<std::string>{big});
}

// A full drive drops nothing and is not tried file after file: every queued file waits, the
// count is told exactly, and the copies go on by themselves once there is room. Nothing here
// depends on which of the two runs takes which file first: the drive is full before any of
// them is tried.
TEST_F(StorageFaultTest, AFullDriveKeepsEveryFileQueuedAndCopiesThemOnceThereIsRoom) {
  ScopedMount drive;
  if (!drive.Mount("tmpfs", folder / "drive", "tmpfs", 0, "size=1m")) {
    GTEST_SKIP() << "mounting is not allowed here (" << drive.Error() << ")";
  }
  storage = folder / "drive/backup";
  fs::create_directories(storage);
  const std::string first = watched + "/first.txt";
  WriteFile(first, "copied while there is room");
  Configure({watched});
  {
    Program program({"--data-dir", data}, Offscreen());
    ASSERT_TRUE(AllCopiesArrive({first})) << program.Errors();
    End(program);
  }

  // Beside the storage folder, on its drive.
  const std::string filler = folder / "drive/filler";
  FillDrive(filler);
  const std::string big = watched + "/a-big.bin";
  const std::string small = watched + "/b-small.txt";
  WriteFile(big, std::string(512 * 1024, 'x'));
  WriteFile(small, "would fit an empty drive");
  WriteFile(data + "/queue.dat", big + "\r\n" + small + "\r\n");

  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Storage drive full: 2 files wait.")) << program.Errors();
  // Only once, however many runs and scans meet it meanwhile.
  program.WaitForOutput("\x01", 500);
  EXPECT_EQ(Occurrences(program.Errors(), "Storage drive full: "), 1u) << program.Errors();
  EXPECT_THAT(program.Errors(), Not(HasSubstr("Error copying"))) << program.Errors();
  EXPECT_FALSE(testing::Exists(storage + small));

  fs::remove(filler);
  EXPECT_TRUE(AllCopiesArrive({big, small})) << program.Errors();
  EXPECT_TRUE(program.WaitForOutput("Storage drive has room again: " + storage + "\n")) << program.Errors();
  End(program);
  EXPECT_EQ(Marked({first, big, small}), std::vector<std::string>{});
}

// ---- Sources that cannot be read ----

// Gives the folder and everything below it to the user.
void HandTo(const std::string& folder, uid_t user, gid_t group) {
  ASSERT_EQ(lchown(folder.c_str(), user, group), 0) << folder;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    ASSERT_EQ(lchown(entry.path().c_str(), user, group), 0) << entry.path();
  }
}

TEST_F(StorageFaultTest, EachSourceThatCannotBeReadIsLoggedAndNothingElseIsLost) {
  const std::string copied = watched + "/copied.txt";
  const std::string unreadable = watched + "/unreadable.txt";
  const std::string vanished = watched + "/vanished.txt";
  const std::string nowAFolder = watched + "/now-a-folder";
  WriteFile(copied, "an ordinary file");
  WriteFile(unreadable, "no one may read this");
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  // Both were queued as files in an earlier run; since then one went, the other became a
  // folder.
  WriteFile(nowAFolder + "/inside.txt", "a file in the folder that took the name");
  WriteFile(data + "/queue.dat", vanished + "\r\n" + nowAFolder + "\r\n");
  fs::create_directories(storage);
  Configure({watched});

  const struct {
    std::string source;
    std::string line;
  } failures[] = {
      {unreadable, "Error copying \"" + unreadable + "\" to \"" + storage + unreadable + "\". Permission denied\n"},
      {vanished, "File not found: " + vanished + "\n"},
      {nowAFolder, "File not found: " + nowAFolder + "\n"},
  };

  // Root reads every file whatever its permission bits, so as root the program runs as
  // the unprivileged user "nobody", from a copy of the binary that user can reach.
  Launch launch;
  if (IsRoot()) {
    const std::string binary = folder / "bin/replivo";
    fs::create_directories(folder / "bin");
    fs::copy_file(launch.binary, binary);
    launch.binary = binary;
    launch.user = 65534;
    launch.group = 65534;
    HandTo(folder.path(), 65534, 65534);
  }
  Program program({"--data-dir", data}, Offscreen(), launch);
  EXPECT_TRUE(AllCopiesArrive({copied, nowAFolder + "/inside.txt"})) << program.Errors();
  for (const auto& failure : failures) EXPECT_TRUE(program.WaitForOutput(failure.line)) << program.Errors();
  End(program);

  EXPECT_FALSE(testing::Exists(storage + vanished));
  EXPECT_FALSE(testing::Exists(storage + unreadable));
  // The one that failed is found again by the next scan.
  EXPECT_EQ(Marked({copied, unreadable}), std::vector<std::string>{unreadable});
}

// ---- More changes at once than the kernel queues ----

TEST_F(StorageFaultTest, AfterTheKernelLostChangesTheTreeIsStillCopiedCompletely) {
  fs::create_directories(storage);
  WriteFile(watched + "/first.txt", "copied before the burst");
  // The burst's folders are watched from the start: a folder made during the burst would
  // be listed once watched, and the changes in it would never reach the kernel's queue.
  for (int number = 0; number < 20; ++number) fs::create_directories(watched + "/burst/folder" + std::to_string(number));
  Configure({watched});

  // Where the kernel's queue can be made short for this program's watcher, a few hundred
  // changes fill it; elsewhere the burst has to outnumber the machine's queue. The program
  // is stopped meanwhile, so nothing drains the queue.
  KernelQueueLimit limit;
  const bool shortQueue = limit.Lower(16);
  const int burst = shortQueue ? 300 : KernelQueueLimit::Read() / 2 + 100;
  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(AllCopiesArrive({watched + "/first.txt"})) << program.Errors();
  // Once a change is copied, the watcher was set up, with its own queue.
  WriteFile(watched + "/second.txt", "copied as a change");
  ASSERT_TRUE(AllCopiesArrive({watched + "/second.txt"})) << program.Errors();
  limit.Restore();

  program.Signal(SIGSTOP);
  const std::vector<std::string> sources = WriteSources(watched + "/burst", burst);
  program.Signal(SIGCONT);

  EXPECT_TRUE(program.WaitForOutput("Too many changes at once: scanning the watched folders.\n"))
      << program.Errors();
  EXPECT_TRUE(AllCopiesArrive(sources)) << program.Errors();
  End(program);
}

// ---- Watched folders that go and come back ----

TEST_F(StorageFaultTest, AWatchedFolderDeletedAndMadeAgainIsStillWatched) {
  const std::string other = folder / "other";
  fs::create_directories(storage);
  fs::create_directories(other);
  WriteFile(watched + "/first.txt", "before it was deleted");
  Configure({watched, other});

  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(AllCopiesArrive({watched + "/first.txt"})) << program.Errors();

  fs::remove_all(watched);
  // Changes arrive in order: once this copy is in, the deletion was seen.
  WriteFile(other + "/after-the-deletion.txt", "seen after the deletion");
  ASSERT_TRUE(AllCopiesArrive({other + "/after-the-deletion.txt"})) << program.Errors();
  fs::create_directories(watched);
  WriteFile(watched + "/made-again.txt", "in the folder made again");
  EXPECT_TRUE(AllCopiesArrive({watched + "/made-again.txt"})) << program.Errors();

  // Gone and back again before the program can have seen it go.
  fs::remove_all(watched);
  fs::create_directories(watched + "/sub");
  WriteFile(watched + "/sub/at-once.txt", "in the folder made again at once");
  EXPECT_TRUE(AllCopiesArrive({watched + "/sub/at-once.txt"})) << program.Errors();
  WriteFile(watched + "/sub/later.txt", "written in it later");
  EXPECT_TRUE(AllCopiesArrive({watched + "/sub/later.txt"})) << program.Errors();
  End(program);
}

TEST_F(StorageFaultTest, AListedFolderThatDoesNotExistYetIsWatchedFromTheNextStart) {
  const std::string later = folder / "later";
  fs::create_directories(storage);
  WriteFile(watched + "/first.txt", "in a folder that exists");
  Configure({later, watched});
  {
    Program program({"--data-dir", data}, Offscreen());
    EXPECT_TRUE(program.WaitForOutput("Directory not found: " + later + "\n")) << program.Errors();
    EXPECT_TRUE(AllCopiesArrive({watched + "/first.txt"})) << program.Errors();
    End(program);
  }

  WriteFile(later + "/made-between-runs.txt", "made while it was not running");
  Program program({"--data-dir", data}, Offscreen());
  EXPECT_TRUE(AllCopiesArrive({later + "/made-between-runs.txt"})) << program.Errors();
  WriteFile(later + "/made-while-watched.txt", "made while it runs");
  EXPECT_TRUE(AllCopiesArrive({later + "/made-while-watched.txt"})) << program.Errors();
  End(program);
  EXPECT_THAT(program.Errors(), Not(HasSubstr("Directory not found: ")));
}

}  // namespace
}  // namespace replivo
