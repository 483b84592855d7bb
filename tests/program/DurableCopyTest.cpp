// The order in which the real program's copies and marks reach the disk, read from the
// system calls it makes: a power cut at any moment must never leave a file recorded as
// copied whose copy is empty or missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramSupport.h"
#include "platform/StorageWriter.h"

namespace replivo {
namespace {

using testing::Launch;
using testing::Program;
using testing::ReadFile;
using testing::WriteFile;

constexpr const char* kStrace = "/usr/bin/strace";

// One completed system call of the trace: its name, its arguments and result as strace
// printed them (descriptors with their paths), and the thread that made it.
struct Call {
  std::string thread;
  std::string name;
  std::string text;
};

// Reads a trace written with -f: calls split by another thread's call are joined again.
std::vector<Call> ReadTrace(const std::string& path) {
  std::vector<Call> calls;
  std::map<std::string, std::string> unfinished;
  std::ifstream trace(path);
  const std::regex start(R"(^(\d+) +([a-z0-9_]+)\((.*)$)");
  const std::regex resumed(R"(^(\d+) +<\.\.\. ([a-z0-9_]+) resumed>(.*)$)");
  for (std::string line; std::getline(trace, line);) {
    std::smatch match;
    if (std::regex_match(line, match, resumed)) {
      calls.push_back({match[1], match[2], unfinished[match[1]] + match[3].str()});
      unfinished.erase(match[1]);
    } else if (std::regex_match(line, match, start)) {
      const std::string rest = match[3];
      const std::size_t cut = rest.find(" <unfinished ...>");
      if (cut != std::string::npos) {
        unfinished[match[1]] = match[2].str() + "(" + rest.substr(0, cut);
      } else {
        calls.push_back({match[1], match[2], match[2].str() + "(" + rest});
      }
    }
  }
  return calls;
}

// The path strace printed for the descriptor in the first argument: "5</a/b>" gives "/a/b".
std::string FirstDescriptorPath(const std::string& text) {
  const std::size_t open = text.find('<');
  const std::size_t close = text.find('>', open);
  return open == std::string::npos || close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
}

bool Succeeded(const std::string& text) {
  const std::size_t equals = text.rfind(" = ");
  return equals != std::string::npos && text.compare(equals + 3, 1, "-") != 0;
}

// What the trace shows of the copies, with every breach of the order.
struct OrderCheck {
  int partialCopies = 0;
  int renames = 0;
  int fileSystemFlushes = 0;
  int fileFlushes = 0;
  int markCommits = 0;
  std::vector<std::string> breaches;
};

OrderCheck CheckOrder(const std::vector<Call>& calls) {
  OrderCheck check;
  std::set<std::string> notOnDisk;  // temporary copies whose data may not be on disk
  // For each thread: folder -> its renames whose entries may not be on disk. A thread
  // writes the marks of its own copies; another thread's copies may be under way meanwhile.
  std::map<std::string, std::map<std::string, int>> renamesNotOnDisk;
  const std::string prefix(platform::kPartialCopyPrefix);
  const std::regex renameArgs(R"(^renameat2?\(\d+<([^>]*)>, \"([^\"]*)\", \d+<([^>]*)>, \"([^\"]*)\")");
  for (const Call& call : calls) {
    if (!Succeeded(call.text)) continue;
    if (call.name == "openat" && call.text.find("O_CREAT") != std::string::npos &&
        call.text.find("\"" + prefix) != std::string::npos) {
      ++check.partialCopies;
      const std::size_t equals = call.text.rfind(" = ");
      notOnDisk.insert(FirstDescriptorPath(call.text.substr(equals)));
    } else if (call.name == "fdatasync" || call.name == "fsync") {
      const std::string path = FirstDescriptorPath(call.text);
      if (notOnDisk.erase(path) > 0) ++check.fileFlushes;
      for (auto& [thread, folders] : renamesNotOnDisk) {
        if (folders.erase(path) > 0) ++check.fileFlushes;
      }
    } else if (call.name == "syncfs") {
      ++check.fileSystemFlushes;
      notOnDisk.clear();
      renamesNotOnDisk.clear();
    } else if (call.name == "renameat" || call.name == "renameat2") {
      std::smatch match;
      if (!std::regex_search(call.text, match, renameArgs) || match[2].str().rfind(prefix, 0) != 0) continue;
      ++check.renames;
      const std::string folder = match[1];
      if (notOnDisk.count(folder + "/" + match[2].str()) != 0) {
        check.breaches.push_back("renamed before its data was on disk: " + call.text);
      }
      ++renamesNotOnDisk[call.thread][folder];
    } else if (call.name == "pwrite64" && FirstDescriptorPath(call.text).ends_with("clone-index.db-wal")) {
      ++check.markCommits;
      const std::map<std::string, int>& pending = renamesNotOnDisk[call.thread];
      if (!pending.empty()) {
        check.breaches.push_back("marks written while copies in " + pending.begin()->first +
                                 " were not on disk: " + call.text.substr(0, 120));
      }
    }
  }
  return check;
}

class DurableCopyTest : public testing::ProgramFixture {};

// Many files at once (the start-up scan: one batch flushed with its file system) and then
// one file at a time (live changes: flushed file by file), under strace.
TEST_F(DurableCopyTest, NoCopyIsRenamedAndNoMarkWrittenBeforeTheDataBeneathIsOnDisk) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  constexpr int kFiles = 300;
  std::filesystem::create_directories(storage);
  for (int i = 0; i < kFiles; ++i) {
    WriteFile(watched + "/folder" + std::to_string(i % 7) + "/file" + std::to_string(i), "contents " + std::to_string(i));
  }
  WriteFile(data + "/folders.dat", watched + "\r\n");
  WriteFile(data + "/settings.dat", "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  const std::string tracePath = folder / "trace.txt";

  Launch launch;
  launch.binary = kStrace;
  std::map<std::string, std::string> environment = Offscreen();
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer cannot look into a traced process and ends it with a failure; the
  // address and undefined-behaviour checks still run.
  const char* options = std::getenv("ASAN_OPTIONS");
  environment["ASAN_OPTIONS"] = std::string(options == nullptr ? "" : options) + ":detect_leaks=0";
#endif
  Program program({"-f", "--seccomp-bpf", "-qq", "-y", "-o", tracePath, "-e",
                   "trace=openat,renameat,renameat2,syncfs,fdatasync,fsync,pwrite64", REPLIVO_BINARY, "--data-dir",
                   data},
                  environment, launch);
  for (int i = 0; i < kFiles; ++i) {
    const std::string source = watched + "/folder" + std::to_string(i % 7) + "/file" + std::to_string(i);
    ASSERT_TRUE(CopyArrives(source, "contents " + std::to_string(i))) << program.Errors();
  }
  for (int i = 0; i < 3; ++i) {
    const std::string source = watched + "/live" + std::to_string(i) + ".txt";
    WriteFile(source, "live " + std::to_string(i));
    ASSERT_TRUE(CopyArrives(source, "live " + std::to_string(i))) << program.Errors();
  }
  // strace ends with the program it started; the program ends as a service manager ends it.
  std::string children = ReadFile("/proc/" + std::to_string(program.Pid()) + "/task/" +
                                  std::to_string(program.Pid()) + "/children");
  ASSERT_FALSE(children.empty());
  kill(std::stoi(children), SIGTERM);
  ASSERT_EQ(program.WaitForExit(), 0) << program.Errors();

  const OrderCheck check = CheckOrder(ReadTrace(tracePath));
  EXPECT_GE(check.partialCopies, kFiles + 3);
  EXPECT_GE(check.renames, kFiles + 3);
  // Both ways of flushing were used: the file system once for the batch, and each file
  // and its folder for the live changes.
  EXPECT_GE(check.fileSystemFlushes, 2);
  EXPECT_GE(check.fileFlushes, 6);
  EXPECT_GE(check.markCommits, 1);
  EXPECT_LT(check.fileSystemFlushes, kFiles / 10) << "the batch was flushed file system by file system";
  for (const std::string& breach : check.breaches) ADD_FAILURE() << breach;
}

}  // namespace
}  // namespace replivo
