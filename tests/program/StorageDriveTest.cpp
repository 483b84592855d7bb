// The real program with its storage folder on a drive as users have them: an exFAT drive
// whose connection dies during a run, and names such a drive cannot hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramSupport.h"
#include "engine/CloneIndex.h"
#include "platform/FileSystem.h"
#include "support/ExfatLoopDrive.h"
#include "support/SshfsDrive.h"

namespace replivo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ExfatLoopDrive;
using testing::SshfsDrive;
using testing::Program;
using testing::ReadFile;
using testing::WaitUntil;
using testing::Occurrences;
using testing::WriteFile;


std::set<std::string> QueuedIn(const std::string& queueFile) {
  std::set<std::string> queued;
  std::istringstream lines(ReadFile(queueFile));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) queued.insert(line);
  }
  return queued;
}

// Names of the copies' temporary files below the folder.
std::vector<std::string> PartialCopiesBelow(const std::string& folder) {
  std::vector<std::string> partial;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->path().filename().string().starts_with(".replivo-part-")) partial.push_back(it->path());
  }
  return partial;
}

std::int64_t ModifiedNs(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
}

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// A storage drive whose connection the test kills, as users lose theirs.
class KillableDrive {
 public:
  virtual ~KillableDrive() = default;
  // "" when the drive is mounted at mountPoint, else why not (a reason to skip).
  virtual std::string Create(const std::string& scratch, const std::string& mountPoint) = 0;
  virtual bool KillConnection() = 0;
  // Unmounts the dead mount; returns the folder that shows the drive's contents meanwhile.
  virtual std::string LookAtItsContents() = 0;
  // Mounts it again where it was.
  virtual bool Reconnect() = 0;
};

// A USB stick pulled out, or its FUSE daemon gone.
class ExfatStick : public KillableDrive {
 public:
  std::string Create(const std::string& scratch, const std::string& mountPoint) override {
    scratch_ = scratch;
    mountPoint_ = mountPoint;
    std::filesystem::create_directories(scratch);
    return drive_.Create(scratch + "/exfat.img", mountPoint, 256);
  }
  bool KillConnection() override { return drive_.KillDaemon(); }
  std::string LookAtItsContents() override {
    drive_.Unmount();
    return drive_.MountAt(scratch_ + "/look") ? scratch_ + "/look" : std::string();
  }
  bool Reconnect() override {
    drive_.Unmount();
    return drive_.MountAt(mountPoint_);
  }

 private:
  ExfatLoopDrive drive_;
  std::string scratch_;
  std::string mountPoint_;
};

// A network folder whose connection drops.
class SshfsFolder : public KillableDrive {
 public:
  std::string Create(const std::string& scratch, const std::string& mountPoint) override {
    remote_ = scratch + "/remote";
    return drive_.Create(scratch, remote_, mountPoint);
  }
  bool KillConnection() override { return drive_.KillConnection(); }
  std::string LookAtItsContents() override {
    drive_.Unmount();
    return remote_;
  }
  bool Reconnect() override { return drive_.Mount(); }

 private:
  SshfsDrive drive_;
  std::string remote_;
};

class StorageDriveTest : public testing::ProgramFixture {
 protected:
  // The storage folder is a folder on the drive; the sources are only queued, so that
  // the queue file alone says what is still to be copied.
  void Configure() {
    fs::create_directories(listed);
    WriteFile(data + "/folders.dat", listed + "\r\n");
    WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  }
  void Queue(const std::vector<std::string>& sources) {
    std::string lines;
    for (const std::string& source : sources) lines += source + "\r\n";
    WriteFile(data + "/queue.dat", lines);
  }
  bool AllCopiesArrive(const std::vector<std::string>& sources) {
    return WaitUntil(
        [&] {
          for (const std::string& source : sources) {
            if (!testing::Exists(storage + source) || ReadFile(storage + source) != ReadFile(source)) return false;
          }
          return true;
        },
        60000);
  }
  void End(Program& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
  }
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

  std::string listed = folder / "listed";
  std::string drivePath = folder / "drive";
};

struct DriveCase {
  const char* name;
  std::unique_ptr<KillableDrive> (*make)();
};

void PrintTo(const DriveCase& drive, std::ostream* out) { *out << drive.name; }

class LostDriveTest : public StorageDriveTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(LostDriveTest, ADriveWhoseConnectionDiesKeepsTheQueueAndTheRunGoesOnWhenItIsBack) {
  const std::unique_ptr<KillableDrive> drive = GetParam().make();
  if (const std::string why = drive->Create(folder / "drive-parts", drivePath); !why.empty()) GTEST_SKIP() << why;
  storage = drivePath + "/backup";
  fs::create_directories(storage);
  std::vector<std::string> sources;
  for (int number = 0; number < 300; ++number) {
    sources.push_back(watched + "/folder" + std::to_string(number % 10) + "/file" + std::to_string(number) + ".bin");
    WriteFile(sources.back(), std::to_string(number) + std::string(128 * 1024, 'x'));
  }
  Configure();
  Queue(sources);

  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(WaitUntil([&] { return testing::Exists(storage + sources.front()); })) << program.Errors();
  const std::int64_t killedAt = NowNs();
  ASSERT_TRUE(drive->KillConnection());

  ASSERT_TRUE(program.WaitForOutput("Storage folder not found: " + storage + "\n")) << program.Errors();
  // The queue file is saved once the queue has settled, which it has from the moment the run stopped.
  ASSERT_TRUE(WaitUntil([&] { return ModifiedNs(data + "/queue.dat") > killedAt; })) << program.Errors();
  const std::set<std::string> queued = QueuedIn(data + "/queue.dat");

  // A look at the drive before it is back where it was: every file is queued still, or its
  // copy is whole.
  const std::string contents = drive->LookAtItsContents();
  ASSERT_FALSE(contents.empty());
  std::vector<std::string> lost;
  const std::string lookedAt = contents + "/backup";
  for (const std::string& source : sources) {
    if (queued.count(source) != 0) continue;
    if (!testing::Exists(lookedAt + source) || ReadFile(lookedAt + source) != ReadFile(source)) lost.push_back(source);
  }
  EXPECT_THAT(lost, ::testing::IsEmpty()) << queued.size() << " queued\n" << program.Errors();
  // The temporary files the drive kept are noted, so that a kill before it is back leaves
  // them to the next start.
  std::string noted;
  for (const char* note : {"/partial-copies-1.dat", "/partial-copies-2.dat"}) {
    if (testing::Exists(data + note)) noted += ReadFile(data + note);
  }
  for (const std::string& partial : PartialCopiesBelow(lookedAt)) {
    const std::string folderOnTheDrive = storage + fs::path(partial).parent_path().string().substr(lookedAt.size());
    EXPECT_THAT(noted, HasSubstr(folderOnTheDrive + "\n")) << partial;
  }
  EXPECT_LT(queued.size(), sources.size());

  // Back where it was: the run goes on by itself.
  ASSERT_TRUE(drive->Reconnect());
  EXPECT_TRUE(AllCopiesArrive(sources)) << program.Errors();
  // What the dead drive kept of the copies being written is gone once it is back.
  EXPECT_TRUE(WaitUntil([&] { return PartialCopiesBelow(storage).empty(); }, 10000))
      << ::testing::PrintToString(PartialCopiesBelow(storage));
  End(program);
  EXPECT_EQ(Occurrences(program.Errors(), "Storage folder not found: " + storage + "\n"), 1u) << program.Errors();
  EXPECT_THAT(program.Errors(), Not(HasSubstr("Error copying")));
  EXPECT_THAT(Marked(sources), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Drives, LostDriveTest,
    ::testing::Values(DriveCase{"ExfatStick", [] { return std::unique_ptr<KillableDrive>(new ExfatStick); }},
                      DriveCase{"SshfsFolder", [] { return std::unique_ptr<KillableDrive>(new SshfsFolder); }}),
    [](const auto& info) { return std::string(info.param.name); });

// exFAT (and NTFS mounted with windows_names) refuses these characters in names.
TEST_F(StorageDriveTest, ANameTheDriveCannotHoldIsSaidSoAndTheOtherFilesAreCopied) {
  ExfatLoopDrive drive;
  if (const std::string why = drive.Create(folder / "exfat.img", drivePath, 32); !why.empty()) GTEST_SKIP() << why;
  storage = drivePath + "/backup";
  fs::create_directories(storage);
  const std::vector<std::string> oddNames = {"a:b.txt", "what?.txt", "x*y", "\"q\".txt", "lt<gt>.txt", "pi|pe.txt",
                                             "back\\slash.txt"};
  std::vector<std::string> odd;
  for (const std::string& name : oddNames) odd.push_back(watched + "/" + name);
  // A folder name on the way the drive cannot hold either.
  odd.push_back(watched + "/odd:folder/inside.txt");
  for (const std::string& source : odd) WriteFile(source, "odd " + source);
  const std::string ordinary = watched + "/ordinary.txt";
  WriteFile(ordinary, "an ordinary name");
  std::vector<std::string> all = odd;
  all.push_back(ordinary);
  Configure();
  Queue(all);

  Program program({"--data-dir", data}, Offscreen());
  EXPECT_TRUE(AllCopiesArrive({ordinary})) << program.Errors();
  for (const std::string& source : odd) {
    EXPECT_TRUE(program.WaitForOutput("Error copying \"" + source + "\" to \"" + storage + source +
                                      "\". The storage drive cannot hold this name.\n"))
        << source << "\n" << program.Errors();
  }
  End(program);
  EXPECT_THAT(program.Errors(), Not(HasSubstr("No such file or directory")));
  EXPECT_THAT(program.Errors(), Not(HasSubstr("Invalid argument")));
  EXPECT_EQ(Marked(all), odd);
  EXPECT_THAT(PartialCopiesBelow(storage), ::testing::IsEmpty());
}

}  // namespace
}  // namespace replivo
