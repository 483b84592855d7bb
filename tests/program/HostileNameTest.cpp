// Names that shells, text codecs, path joins and line-based files get wrong, through the
// real program: each file is copied byte for byte to its mirrored place, or refused with
// a line in the log, and nothing is written anywhere but the storage folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ProgramSupport.h"
#include "engine/CloneIndex.h"
#include "platform/common/HistoryRecord.h"
#include "platform/common/VersionNames.h"
#include "support/InotifyCount.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::Program;
using testing::ReadFile;
using testing::WriteFile;

// ---- Trees by descriptors: depth is no limit for them, as it is for paths ----

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

Fd OpenFolderAt(int parent, const std::string& name) {
  return Fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Makes the folders one below the other, starting in root, and writes the file in the last.
void WriteThroughChain(const std::string& root, const std::vector<std::string>& folders,
                       const std::string& fileName, const std::string& contents) {
  Fd folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const std::string& name : folders) {
    ASSERT_TRUE(mkdirat(folder.get(), name.c_str(), 0755) == 0 || errno == EEXIST) << name;
    folder = OpenFolderAt(folder.get(), name);
    ASSERT_TRUE(folder) << name;
  }
  Fd file(openat(folder.get(), fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ASSERT_TRUE(file) << fileName;
  ASSERT_EQ(write(file.get(), contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
}

std::vector<std::string> Components(const std::string& relative) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t slash; (slash = relative.find('/', start)) != std::string::npos; start = slash + 1) {
    if (slash > start) names.push_back(relative.substr(start, slash - start));
  }
  names.push_back(relative.substr(start));
  return names;
}

// The contents of the file at root/relative, opened name by name; nothing when it is not there.
std::optional<std::string> ReadThroughChain(const std::string& root, const std::string& relative) {
  std::vector<std::string> names = Components(relative);
  Fd folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; i + 1 < names.size() && folder; ++i) folder = OpenFolderAt(folder.get(), names[i]);
  if (!folder) return std::nullopt;
  Fd file(openat(folder.get(), names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) return std::nullopt;
  std::string contents;
  char buffer[4096];
  for (ssize_t got; (got = read(file.get(), buffer, sizeof buffer)) > 0;) contents.append(buffer, static_cast<std::size_t>(got));
  return contents;
}

// Everything below the folder as paths relative to it, folders ending in "/".
void ListInto(int folder, const std::string& prefix, std::set<std::string>& found) {
  DIR* dir = fdopendir(dup(folder));
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      found.insert(prefix + name + "/");
      Fd below = OpenFolderAt(folder, name);
      if (below) ListInto(below.get(), prefix + name + "/", found);
    } else {
      found.insert(prefix + name);
    }
  }
  closedir(dir);
}

std::set<std::string> Listing(const std::string& root) {
  std::set<std::string> found;
  Fd folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ListInto(folder.get(), "", found);
  return found;
}

void RemoveBelow(int folder) {
  DIR* dir = fdopendir(dup(folder));
  if (dir == nullptr) return;
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) entries.emplace_back(name, S_ISDIR(info.st_mode));
  }
  closedir(dir);
  for (const auto& [name, isFolder] : entries) {
    if (isFolder) {
      Fd below = OpenFolderAt(folder, name);
      if (below) RemoveBelow(below.get());
    }
    unlinkat(folder, name.c_str(), isFolder ? AT_REMOVEDIR : 0);
  }
}

// Empties the folder by descriptors, for trees too deep for a removal by paths.
void RemoveTreeBelow(const std::string& root) {
  Fd folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) RemoveBelow(folder.get());
}

// ---- The names ----

enum class Outcome { Copied, Refused };

struct HostileName {
  std::string label;
  std::string name;
  Outcome outcome;
  std::string shownAs;  // how a log line writes the name
};

std::vector<HostileName> Names() {
  return {
      {"space", "with space.txt", Outcome::Copied, "with space.txt"},
      {"quotes", "it's \"quoted\"", Outcome::Copied, "it's \"quoted\""},
      {"dollar", "$HOME", Outcome::Copied, "$HOME"},
      {"star", "*", Outcome::Copied, "*"},
      {"question mark", "?.txt", Outcome::Copied, "?.txt"},
      {"leading dash", "-rf --help", Outcome::Copied, "-rf --help"},
      {"backslash", "back\\slash", Outcome::Copied, "back\\slash"},
      {"backslash dots", "..\\..\\outside", Outcome::Copied, "..\\..\\outside"},
      {"three dots", "...", Outcome::Copied, "..."},
      {"dot dot space", ".. ", Outcome::Copied, ".. "},
      // The log is text: the bytes that are no UTF-8 show as replacement characters.
      {"invalid UTF-8", "bad\xff\xfe\xc3(", Outcome::Copied, "bad\xEF\xBF\xBD"},
      {"longest name", std::string(255, 'n'), Outcome::Copied, std::string(255, 'n')},
      {"line feed", "line\nfeed", Outcome::Refused, "line\\nfeed"},
      {"carriage return", "carriage\rreturn", Outcome::Refused, "carriage\\rreturn"},
  };
}

std::string ContentsFor(const std::string& label) { return "contents of the " + label + " file\n"; }

// Folders one below the other down past the system's path limit (PATH_MAX, 4096 bytes
// with the closing NUL), below a folder whose path is this long.
struct DeepTree {
  explicit DeepTree(std::size_t rootLength) {
    const std::size_t step = kFolderName + 1;
    // The last folder whose files fit below the limit, with room for a name of 24 bytes.
    const std::size_t fitting = (kLongestPath - 30 - rootLength) / step;
    for (std::size_t level = 0; level < fitting + 2; ++level) {
      folders.push_back(std::string(kFolderName, static_cast<char>('a' + level % 26)));
      if (rootLength + (level + 1) * step > kLongestPath && tooLong == 0) tooLong = level + 1;
    }
    fittingFolders = fitting;
    // Its path fits by a few bytes; its copy's path, with the storage folder in front, does not.
    fitsName = std::string(kLongestPath - 6 - rootLength - fitting * step - 1, 'f');
  }
  std::string Relative(std::size_t levels, const std::string& name = {}) const {
    std::string path;
    for (std::size_t level = 0; level < levels; ++level) path += folders[level] + "/";
    return path + name;
  }

  static constexpr std::size_t kFolderName = 200;
  static constexpr std::size_t kLongestPath = 4095;
  std::vector<std::string> folders;
  std::size_t fittingFolders = 0;
  std::size_t tooLong = 0;  // how many folders down the path first passes the limit
  std::string fitsName;
  const std::string tooLongName = std::string(255, 'x');
};

class HostileNameTest : public testing::ProgramFixture {
 protected:
  HostileNameTest() {
    std::filesystem::create_directories(watched);
    std::filesystem::create_directories(storage);
    WriteFile(data + "/folders.dat", watched + "\r\n");
    WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  }
  ~HostileNameTest() override {
    RemoveTreeBelow(watched);
    RemoveTreeBelow(storage);
  }

  // Every name as a file in the watched folder, and again as a folder holding a file;
  // then files in the deep tree, at the limit and past it.
  void WriteHostileTree() {
    for (const HostileName& entry : Names()) {
      WriteThroughChain(watched, {}, entry.name, ContentsFor(entry.label));
      WriteThroughChain(watched, {"in folders", entry.name}, "inner", ContentsFor(entry.label));
    }
    const std::vector<std::string> fitting(deep.folders.begin(), deep.folders.begin() + deep.fittingFolders);
    WriteThroughChain(watched, fitting, deep.fitsName, ContentsFor("fitting"));
    WriteThroughChain(watched, fitting, deep.tooLongName, ContentsFor("too long"));
    WriteThroughChain(watched, deep.folders, "deepest", ContentsFor("deepest"));
  }

  // Where the copy of watched/relative goes, relative to the storage folder.
  std::string Mirrored(const std::string& relative) const { return watched.substr(1) + "/" + relative; }
  static std::string InFolder(const std::string& name) { return "in folders/" + name + "/inner"; }

  // Waits until every file meant to be copied is, and every refusal is logged.
  void ExpectEveryNameCopiedOrRefused(Program& program, bool scan) {
    for (const HostileName& entry : Names()) {
      std::vector<std::pair<std::string, std::string>> files = {{entry.name, entry.shownAs}};
      files.push_back({InFolder(entry.name), InFolder(entry.shownAs)});
      for (const auto& [relative, shown] : files) {
        if (entry.outcome == Outcome::Copied) {
          EXPECT_TRUE(ArrivesThroughChain(Mirrored(relative), ContentsFor(entry.label)))
              << entry.label << ": " << relative << "\n" << program.Errors();
        } else {
          EXPECT_TRUE(program.WaitForOutput("Not queued, the name holds a line break: " + watched + "/" + shown + "\n"))
              << entry.label << "\n" << program.Errors();
        }
      }
    }
    const std::string fits = deep.Relative(deep.fittingFolders, deep.fitsName);
    EXPECT_TRUE(ArrivesThroughChain(Mirrored(fits), ContentsFor("fitting"))) << program.Errors();
    const std::string tooLong = watched + "/" + deep.Relative(deep.fittingFolders, deep.tooLongName);
    EXPECT_TRUE(program.WaitForOutput("Error copying \"" + tooLong + "\" to \"" + storage + tooLong + "\". File name too long\n"))
        << program.Errors();
    // The folder whose path is too long is named, whether a scan or the watcher meets it.
    std::string folderTooLong = watched + "/" + deep.Relative(deep.tooLong);
    folderTooLong.pop_back();
    const std::string refusal = scan ? "Not scanned, the path is too long: " + folderTooLong + "/\n"
                                     : "Cannot watch folder \"" + folderTooLong + "\". File name too long\n";
    EXPECT_TRUE(program.WaitForOutput(refusal)) << program.Errors();
  }

  bool ArrivesThroughChain(const std::string& relative, const std::string& contents) const {
    for (int waited = 0; waited < 20000; waited += 50) {
      if (ReadThroughChain(storage, relative) == contents) return true;
      usleep(50000);
    }
    return false;
  }

  // The storage folder holds the copies, their folders and, in the versions folder, the
  // history record of each of their folders, and nothing else.
  std::set<std::string> ExpectedStorage() const {
    std::set<std::string> expected;
    auto add = [&](const std::string& relative) {
      const std::string mirrored = Mirrored(relative);
      const std::string versions = std::string(platform::kVersionsFolderName) + "/";
      expected.insert(versions);
      for (std::size_t slash = mirrored.find('/'); slash != std::string::npos; slash = mirrored.find('/', slash + 1)) {
        expected.insert(mirrored.substr(0, slash + 1));
        expected.insert(versions + mirrored.substr(0, slash + 1));
      }
      expected.insert(mirrored);
      expected.insert(versions + mirrored.substr(0, mirrored.rfind('/') + 1) + std::string(platform::kHistoryRecordName));
    };
    for (const HostileName& entry : Names()) {
      if (entry.outcome != Outcome::Copied) continue;
      add(entry.name);
      add(InFolder(entry.name));
    }
    add(deep.Relative(deep.fittingFolders, deep.fitsName));
    expected.insert(CloneIndex::kMarkerName);  // tells this storage folder from any other
    return expected;
  }

  // The history record of the watched folder's copies names each copied file as it is.
  void ExpectEveryCopyRecorded() const {
    const std::string record = ReadThroughChain(storage, std::string(platform::kVersionsFolderName) + "/" +
                                                             watched.substr(1) + "/" +
                                                             std::string(platform::kHistoryRecordName)).value_or("");
    std::set<std::string> recorded;
    for (const platform::HistoryEntry& entry : platform::ParseHistory(record)) recorded.insert(entry.name);
    for (const HostileName& entry : Names()) {
      if (entry.outcome == Outcome::Copied) {
        EXPECT_EQ(recorded.count(entry.name), 1u) << entry.label;
      }
    }
  }

  void End(Program& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
  }

  const DeepTree deep{watched.size()};
};

TEST_F(HostileNameTest, TheStartUpScanCopiesOrRefusesEveryName) {
  WriteHostileTree();
  const std::set<std::string> watchedBefore = Listing(watched);
  const std::vector<std::string> besideBefore = testing::NamesIn(folder.path());

  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Replivo started.\n")) << program.Errors();
  ExpectEveryNameCopiedOrRefused(program, true);
  End(program);

  EXPECT_EQ(Listing(storage), ExpectedStorage());
  ExpectEveryCopyRecorded();
  EXPECT_EQ(Listing(watched), watchedBefore);
  EXPECT_EQ(testing::NamesIn(folder.path()), besideBefore);
}

TEST_F(HostileNameTest, TheWatcherCopiesOrRefusesEveryName) {
  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Folder scan complete\n")) << program.Errors();
  const std::vector<std::string> besideBefore = testing::NamesIn(folder.path());
  WriteHostileTree();
  const std::set<std::string> watchedBefore = Listing(watched);

  ExpectEveryNameCopiedOrRefused(program, false);
  End(program);

  // Each change is one line of the log, whatever the name holds.
  for (const HostileName& entry : Names()) {
    EXPECT_THAT(program.Errors(), HasSubstr("neCreate => " + watched + "/" + entry.shownAs)) << entry.label;
  }
  EXPECT_THAT(program.Errors(), Not(HasSubstr("line\n"))) << program.Errors();
  EXPECT_THAT(program.Errors(), Not(HasSubstr("carriage\r"))) << program.Errors();
  EXPECT_EQ(Listing(storage), ExpectedStorage());
  ExpectEveryCopyRecorded();
  EXPECT_EQ(Listing(watched), watchedBefore);
  EXPECT_EQ(testing::NamesIn(folder.path()), besideBefore);
}

// The folder list holds the listed folders' names as they are, not as text shows them.
TEST_F(HostileNameTest, AListedFolderWhoseNameIsNoUtf8IsWatchedAndScanned) {
  const std::string listed = watched + "/listed-\xff\xfe";
  WriteThroughChain(watched, {"listed-\xff\xfe"}, "before.txt", ContentsFor("before"));
  WriteFile(data + "/folders.dat", listed + "\r\n");

  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Folder scan complete\n")) << program.Errors();
  EXPECT_TRUE(ArrivesThroughChain(Mirrored("listed-\xff\xfe/before.txt"), ContentsFor("before"))) << program.Errors();
  WriteThroughChain(listed, {}, "during.txt", ContentsFor("during"));
  EXPECT_TRUE(ArrivesThroughChain(Mirrored("listed-\xff\xfe/during.txt"), ContentsFor("during"))) << program.Errors();
  End(program);
  EXPECT_THAT(program.Errors(), Not(HasSubstr("Directory not found")));
}

// The storage folder placed inside the watched folder: the program's own copies must not
// come back to it as changes, nor cost a watch.
class StorageInsideWatchedTest : public testing::ProgramFixture {
 protected:
  StorageInsideWatchedTest() {
    storage = watched + "/backup";
    for (const char* name : {"one", "two", "two/three"}) std::filesystem::create_directories(watched + "/" + name);
    // Copies of an earlier run: a tree as deep as the one it mirrors, and then some.
    for (int i = 0; i < 20; ++i) WriteFile(storage + "/old/folder" + std::to_string(i) + "/copy.txt", "old copy");
    WriteFile(data + "/folders.dat", watched + "\r\n");
    WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  }
  // The watched folder and the three folders in it; none of the storage folder's.
  static constexpr int kWatchedFolders = 4;
};

TEST_F(StorageInsideWatchedTest, NoFolderOfTheStorageFolderIsWatched) {
  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Folder scan complete\n")) << program.Errors();
  EXPECT_EQ(testing::InotifyWatchesOf(std::to_string(program.Pid())), kWatchedFolders);

  // A folder made in the watched tree is watched; one made by a copy in the storage folder is not.
  std::filesystem::create_directories(watched + "/four");
  WriteFile(watched + "/four/new.txt", "new");
  ASSERT_TRUE(CopyArrives(watched + "/four/new.txt", "new")) << program.Errors();
  EXPECT_EQ(testing::InotifyWatchesOf(std::to_string(program.Pid())), kWatchedFolders + 1);
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
}

TEST_F(StorageInsideWatchedTest, CopiesAreNotCopiedAgain) {
  WriteFile(watched + "/one/before.txt", "changed before the start");
  Program program({"--data-dir", data}, Offscreen());
  ASSERT_TRUE(CopyArrives(watched + "/one/before.txt", "changed before the start")) << program.Errors();
  WriteFile(watched + "/two/three/during.txt", "changed while it runs");
  ASSERT_TRUE(CopyArrives(watched + "/two/three/during.txt", "changed while it runs")) << program.Errors();
  // Changes are handled in the order they happen: once this one is copied, whatever the
  // copies before it set off has been handled too.
  WriteFile(watched + "/last.txt", "last");
  ASSERT_TRUE(CopyArrives(watched + "/last.txt", "last")) << program.Errors();
  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();

  EXPECT_THAT(program.Errors(), Not(HasSubstr("=> " + storage))) << program.Errors();
  const std::string copies = storage + watched;
  std::set<std::string> expected = {"last.txt", "one/", "one/before.txt", "two/", "two/three/", "two/three/during.txt"};
  EXPECT_EQ(Listing(copies), expected);
  // The copies of copies would be here.
  EXPECT_FALSE(testing::Exists(copies + "/backup")) << program.Errors();
}

}  // namespace
}  // namespace replivo
