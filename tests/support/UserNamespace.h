// A test that needs a limit of its own, run again as root of a new user namespace whose
// limit (a file of /proc/sys/user, such as max_inotify_watches) is lowered first: the
// rest of the system keeps its limits. The test program is started again for that one
// test, so that the namespace is made before any thread runs.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace replivo::testing {

inline constexpr const char* kUserNamespaceChild = "REPLIVO_USER_NAMESPACE_CHILD";

// This run is the one in the namespace: the test's own body is to run.
inline bool InUserNamespaceChild() { return std::getenv(kUserNamespaceChild) != nullptr; }

// Runs a command with sh; gives its exit status and what it wrote.
inline int RunShell(const std::string& command, std::string& output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> buffer{};
  for (std::size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), got);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the current test again in a user namespace with the limit lowered, and fails with
// the child's output when it fails there; skips where user namespaces are not allowed.
inline void RunCurrentTestInUserNamespace(const std::string& limitFile, int limit) {
  std::string output;
  if (RunShell("unshare -U -r true", output) != 0) {
    GTEST_SKIP() << "user namespaces are not allowed here (unshare -U -r: " << output << ")";
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // 77: the namespace would not take the limit.
  const std::string command = std::string(kUserNamespaceChild) + "=1 unshare -U -r sh -c 'echo " + std::to_string(limit) +
                              " > /proc/sys/user/" + limitFile + " || exit 77; exec \"$0\" \"$1\"' '" + self +
                              "' '--gtest_filter=" + name + "'";
  output.clear();
  const int status = RunShell(command, output);
  if (status == 77) GTEST_SKIP() << "the user namespace would not take the limit: " << output;
  EXPECT_EQ(status, 0) << output;
}

}  // namespace replivo::testing
