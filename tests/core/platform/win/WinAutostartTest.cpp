// The Run value and the named mutex, through the real registry and kernel objects (Wine's
// own when run under it). The value's name is the test's own, so that a real "Replivo"
// entry of the user running the tests is never touched.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Autostart.h"
#include "platform/InstanceLock.h"
#include "platform/win/WinText.h"

namespace replivo::platform {
namespace {

const std::string kName = "ReplivoTest-" + std::to_string(GetCurrentProcessId());

std::string RunValueText(const std::string& name) {
  wchar_t value[2048];
  DWORD size = sizeof value;
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                      Wide(name).c_str(), RRF_RT_REG_SZ, nullptr, value, &size);
  return status == ERROR_SUCCESS ? Utf8(value) : "<none>";
}

// The arguments the system gives a program started with this command line.
std::vector<std::string> ArgumentsOf(const std::string& command) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(Wide(command).c_str(), &count);
  std::vector<std::string> result;
  for (int i = 0; i < count; ++i) result.push_back(Utf8(arguments[i]));
  LocalFree(arguments);
  return result;
}

class WinAutostartTest : public ::testing::Test {
 protected:
  void TearDown() override { DeleteRunValue(kName); }
};

TEST_F(WinAutostartTest, TheRunValueStartsTheExecutableWithItsDataFolder) {
  EXPECT_FALSE(RunValueExists(kName));
  const struct {
    std::string executable;
    std::vector<std::string> arguments;
    std::string value;
    std::string startedAs;  // the executable as read back, when it differs from the one given
  } cases[] = {
      // As Qt names the program.
      {"C:/Program Files/Replivo/replivo.exe", {"--data-dir", "D:\\Data"},
       "\"C:\\Program Files\\Replivo\\replivo.exe\" --data-dir \"D:\\Data\"", "C:\\Program Files\\Replivo\\replivo.exe"},
      {"C:\\Program Files\\Replivo\\replivo.exe", {}, "\"C:\\Program Files\\Replivo\\replivo.exe\"", {}},
      {"C:\\Replivo\\replivo.exe", {"--data-dir", "D:\\My Data"},
       "\"C:\\Replivo\\replivo.exe\" --data-dir \"D:\\My Data\"", {}},
      // A trailing backslash would escape the closing quote if it were not doubled.
      {"C:\\Replivo\\replivo.exe", {"--data-dir", "D:\\Data\\"}, "\"C:\\Replivo\\replivo.exe\" --data-dir \"D:\\Data\\\\\"", {}},
      {"C:\\Replivo\\replivo.exe", {"--data-dir", "D:\\\"quoted\" name"},
       "\"C:\\Replivo\\replivo.exe\" --data-dir \"D:\\\\\\\"quoted\\\" name\"", {}},
      {"C:\\R\xc3\xa9plivo\\replivo.exe", {"--data-dir", "D:\\\xe6\x95\xb0\xe6\x8d\xae"},
       "\"C:\\R\xc3\xa9plivo\\replivo.exe\" --data-dir \"D:\\\xe6\x95\xb0\xe6\x8d\xae\"", {}},
  };
  for (const auto& c : cases) {
    WriteRunValue(kName, c.executable, c.arguments);
    EXPECT_TRUE(RunValueExists(kName));
    EXPECT_EQ(RunValueText(kName), c.value);
    // Read back as Windows reads a command line, every argument is the one given.
    std::vector<std::string> expected = {c.startedAs.empty() ? c.executable : c.startedAs};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(ArgumentsOf(RunValueText(kName)), expected) << c.value;
  }
  DeleteRunValue(kName);
  EXPECT_FALSE(RunValueExists(kName));
  EXPECT_EQ(RunValueText(kName), "<none>");
  DeleteRunValue(kName);  // nothing there: nothing to do
}

TEST_F(WinAutostartTest, AValueWithALineBreakIsRefusedAndNothingWritten) {
  EXPECT_THROW(WriteRunValue(kName, "C:\\a\nb.exe"), std::invalid_argument);
  EXPECT_THROW(WriteRunValue(kName, "C:\\replivo.exe", {"--data-dir", "D:\\a\rb"}), std::invalid_argument);
  EXPECT_FALSE(RunValueExists(kName));
  EXPECT_FALSE(RunValueExists(kName + "-other"));
}

TEST(WinInstanceLockTest, ASecondStartFindsTheMutexHeld) {
  const std::string executable = "replivo-test-" + std::to_string(GetCurrentProcessId()) + ".exe";
  std::unique_ptr<InstanceLock> first = TryLockInstance(executable, {});
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TryLockInstance(executable, {}), nullptr);
  // The name is the executable's in capitals: another spelling is the same program.
  std::string upper = executable;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(TryLockInstance(upper, {}), nullptr);
  HANDLE named = OpenMutexW(SYNCHRONIZE, FALSE, Wide(upper).c_str());
  EXPECT_NE(named, nullptr);
  if (named != nullptr) CloseHandle(named);
  EXPECT_NE(TryLockInstance("other-" + executable, {}), nullptr);
  first.reset();
  EXPECT_NE(TryLockInstance(executable, {}), nullptr);
  EXPECT_EQ(InstanceChannelPath(executable, {}).find('\\'), std::string::npos);
}

}  // namespace
}  // namespace replivo::platform
