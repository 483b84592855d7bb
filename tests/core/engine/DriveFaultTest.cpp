// A clone run whose storage drive fails under it, the faults made by a filter on the
// system calls: a dead connection stops the run with every entry kept; a failure of one
// file is logged and the run goes on.
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "engine/CloneIndex.h"
#include "engine/CloneRun.h"
#include "support/RecordingSink.h"
#include "support/SystemCallFault.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::RecordingSink;
using testing::SystemCallFault;
using testing::TempFolder;
using testing::WriteFile;

std::vector<SystemCallFault> RenamesFailWith(int error) {
  std::vector<SystemCallFault> faults = {{SYS_renameat, error}, {SYS_renameat2, error}};
#ifdef SYS_rename
  faults.push_back({SYS_rename, error});
#endif
  return faults;
}

// Folders no longer open, while a stat of them still answers, as on a FUSE drive whose
// daemon died with the attributes still cached.
std::vector<SystemCallFault> FoldersFailToOpenWith(int error) {
  std::vector<SystemCallFault> faults = {{SYS_openat, error, 2, O_DIRECTORY}};
#ifdef SYS_open
  faults.push_back({SYS_open, error, 1, O_DIRECTORY});
#endif
  return faults;
}

struct DriveFaultCase {
  const char* name;
  std::vector<SystemCallFault> faults;  // from the second copy on
  bool driveGone;                       // else the failure is the files' own
  const char* reason;                   // in the "Error copying" lines, when the files failed
};

void PrintTo(const DriveFaultCase& fault, std::ostream* out) { *out << fault.name; }

class DriveFaultTest : public ::testing::TestWithParam<DriveFaultCase> {
 protected:
  // Runs in a child process, the faults being for good; returns what went wrong.
  std::string RunWithFaults() {
    RecordingSink sink;
    CloneIndex index(folder / "clone-index.db", [&](const std::string& line) { sink.Log(line); });
    EngineState state;
    SharedCloneOptions options;
    options.Set({.storageFolder = storage, .resetMark = true, .changedOnly = true});
    CloneRun run{state, index, options, sink};
    std::filesystem::create_directories(storage);
    // In folders of their own, so that the second copy opens its folder anew.
    const std::vector<std::string> sources = {folder / "src/one/a.txt", folder / "src/two/b.txt",
                                              folder / "src/two/c.txt"};
    for (const std::string& source : sources) {
      WriteFile(source, "contents of " + source);
      state.Enqueue(source, 20, sink);
    }

    std::string wrong;
    if (run.Step() != CloneStep::Copied) wrong += "the first copy failed\n";
    if (!testing::FailSystemCalls(GetParam().faults)) return "the filter could not be installed\n";
    CloneStep step = CloneStep::Copied;
    for (int steps = 0; steps < 10 && step == CloneStep::Copied; ++steps) step = run.Step();

    const std::vector<std::string> queued = state.QueuedPaths();
    std::size_t free = 0;
    while (state.TakeEntry(QueueEnd::First)) ++free;
    const auto errorLines = std::count_if(sink.events.begin(), sink.events.end(), [](const std::string& line) {
      return line.starts_with("Error copying");
    });
    if (GetParam().driveGone) {
      if (step != CloneStep::StorageMissing) wrong += "the run did not stop as for a missing storage folder\n";
      if (errorLines != 0) wrong += "files were said to have failed\n";
      if (queued.empty()) wrong += "no entry was kept\n";
      if (free != queued.size()) wrong += "entries stayed taken\n";
      // Every file is copied whole or still queued.
      for (const std::string& source : sources) {
        const bool isQueued = std::find(queued.begin(), queued.end(), source) != queued.end();
        const bool copied = Exists(storage + source) && ReadFile(storage + source) == ReadFile(source);
        if (!isQueued && !copied) wrong += "lost: " + source + "\n";
      }
    } else {
      if (step != CloneStep::Finished) wrong += "the run did not go on to its end\n";
      const std::string reason = std::string(". ") + GetParam().reason;
      for (const std::string& source : sources) {
        const std::string line = "Error copying \"" + source + "\" to \"" + storage + source + "\"" + reason;
        if (std::count(sink.events.begin(), sink.events.end(), line) != 1) {
          wrong += "not logged: " + line + "\n";
        }
      }
    }
    if (!wrong.empty()) {
      for (const std::string& line : sink.events) wrong += "  log: " + line + "\n";
      for (const std::string& path : queued) wrong += "  queued: " + path + "\n";
    }
    return wrong;
  }

  TempFolder folder;
  std::string storage = folder / "storage";
};

TEST_P(DriveFaultTest, ADeadDriveStopsTheRunWithTheEntriesKeptAndAFileFailureIsLogged) {
  EXPECT_EXIT(
      {
        const std::string wrong = RunWithFaults();
        std::cerr << wrong << std::flush;
        _exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DriveFaultTest,
    ::testing::Values(
        DriveFaultCase{"StorageFolderNoLongerOpensButStatAnswers", FoldersFailToOpenWith(ENOTCONN), true, ""},
        DriveFaultCase{"PlacingFailsNotConnected", RenamesFailWith(ENOTCONN), true, ""},
        DriveFaultCase{"PlacingFailsWithIoError", RenamesFailWith(EIO), true, ""},
        DriveFaultCase{"PlacingFailsStale", RenamesFailWith(ESTALE), true, ""},
        DriveFaultCase{"PlacingRefused", RenamesFailWith(EACCES), false, "Permission denied"},
        DriveFaultCase{"NameRefused", RenamesFailWith(EINVAL), false, "The storage drive cannot hold this name."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace replivo
