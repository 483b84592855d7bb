// `replivo --status` on the real binary: beside a running copy, from the status file it keeps
// current, and without one, from the data files; its exit status is what a script goes by.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "ProgramSupport.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using testing::Program;
using testing::WaitUntil;

struct StatusAnswer {
  int exitCode = -1;
  std::string output;
  QJsonObject json() const { return QJsonDocument::fromJson(QByteArray::fromStdString(output)).object(); }
};

class StatusCommandTest : public testing::ProgramFixture {
 protected:
  // Runs `--status` to its end with the fixture's environment, with no display.
  StatusAnswer AskStatus(bool json) {
    std::string command;
    for (const auto& [name, value] : Offscreen()) command += name + "='" + value + "' ";
    command += "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + std::string(REPLIVO_BINARY) +
               "' --data-dir '" + data + "' --status" + (json ? " --json" : "") + " 2>/dev/null";
    StatusAnswer answer;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return answer;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) answer.output.append(buffer, got);
    const int status = pclose(pipe);
    answer.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return answer;
  }
  bool StatusBecomes(int exitCode) {
    return WaitUntil([&] { return AskStatus(true).exitCode == exitCode; });
  }
};

TEST_F(StatusCommandTest, WithoutARunningCopyItSaysSoAndEndsWithTwo) {
  // No storage folder chosen, nothing ever run.
  std::filesystem::create_directories(data);
  const StatusAnswer bare = AskStatus(false);
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_THAT(bare.output, HasSubstr("Replivo is not running."));
  EXPECT_THAT(bare.output, HasSubstr("Storage folder:    none chosen"));

  // A queue left by a copy that ended: counted from the queue file.
  WatchOneFolderWithAFileChangedBeforeTheStart();
  testing::WriteFile(data + "/queue.dat", "/a\r\n/b\r\n");
  const StatusAnswer left = AskStatus(true);
  EXPECT_EQ(left.exitCode, 2);
  const QJsonObject json = left.json();
  EXPECT_FALSE(json.value("running").toBool());
  EXPECT_EQ(json.value("queue").toObject().value("files").toInt(), 2);
  EXPECT_EQ(json.value("storage").toObject().value("state").toString(), "available");
  EXPECT_EQ(json.value("exitStatus").toInt(), 2);
  // Nothing written to the data folder.
  EXPECT_FALSE(std::filesystem::exists(data + "/status.json"));
}

TEST_F(StatusCommandTest, BesideARunningCopyItTellsWhetherAllIsSafe) {
  WatchOneFolderWithAFileChangedBeforeTheStart();
  Program program({"--data-dir", data, "--no-window"}, Offscreen());
  ASSERT_TRUE(program.WaitForOutput("Replivo started."));
  ASSERT_TRUE(CopyArrives(watched + "/while-away.txt", "written while it was not running"));

  // All safe once the copy is in and the status file says so.
  ASSERT_TRUE(StatusBecomes(0)) << AskStatus(true).output;
  const QJsonObject safe = AskStatus(true).json();
  EXPECT_TRUE(safe.value("running").toBool());
  EXPECT_EQ(safe.value("pid").toInteger(), program.Pid());
  EXPECT_TRUE(safe.value("allSafe").toBool());
  EXPECT_EQ(safe.value("queue").toObject().value("files").toInt(), 0);
  EXPECT_FALSE(safe.value("lastAllSafe").isNull());
  EXPECT_GT(safe.value("storage").toObject().value("freeBytes").toInteger(), 0);
  const StatusAnswer person = AskStatus(false);
  EXPECT_EQ(person.exitCode, 0);
  EXPECT_THAT(person.output, HasSubstr("Replivo is running (process " + std::to_string(program.Pid()) + ")."));
  EXPECT_THAT(person.output, HasSubstr("All changes backed up ("));

  // The storage drive goes away: a script hears of it.
  std::filesystem::rename(storage, storage + "-away");
  ASSERT_TRUE(StatusBecomes(1));
  EXPECT_EQ(AskStatus(true).json().value("storage").toObject().value("state").toString(), "missing");
  std::filesystem::rename(storage + "-away", storage);
  ASSERT_TRUE(StatusBecomes(0));

  // Once it has ended: not running, and the last safe moment is still known.
  program.Signal(SIGTERM);
  ASSERT_EQ(program.WaitForExit(), 0);
  const StatusAnswer ended = AskStatus(true);
  EXPECT_EQ(ended.exitCode, 2);
  EXPECT_FALSE(ended.json().value("running").toBool());
  EXPECT_FALSE(ended.json().value("lastAllSafe").isNull());
}

}  // namespace
}  // namespace replivo
