#include "platform/Autostart.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/common/CommandParts.h"
#include "platform/win/WinText.h"

namespace replivo::platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// One argument in quotes, written so that the system's reading of a command line
// (CommandLineToArgvW) gives it back unchanged: a quote is escaped with a backslash, and
// backslashes are doubled where they come before a quote, the closing one included
// ("C:\data\" ends in two).
std::string Quoted(std::string_view argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

// Option names stay bare, as users write them; paths and every other value are quoted, so
// that a folder with spaces stays one argument.
std::string CommandArgument(std::string_view argument) {
  const bool optionName = argument.starts_with("-") && argument.find_first_of(" \t\"") == std::string_view::npos;
  return optionName ? std::string(argument) : Quoted(argument);
}

std::string KeyError(const std::string& what, LSTATUS status) {
  return what + " the value in \"HKEY_CURRENT_USER\\" + Utf8(kRunKey) + "\". " + SystemErrorText(static_cast<int>(status));
}

class RunKey {
 public:
  explicit RunKey(REGSAM access) {
    status_ = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, access, nullptr, &key_, nullptr);
  }
  ~RunKey() {
    if (status_ == ERROR_SUCCESS) RegCloseKey(key_);
  }
  RunKey(const RunKey&) = delete;
  RunKey& operator=(const RunKey&) = delete;

  LSTATUS status() const { return status_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
  LSTATUS status_ = ERROR_SUCCESS;
};

}  // namespace

// There is no folder on Windows: the entries are values of the current user's Run key.
std::string AutostartFolder() { return "HKEY_CURRENT_USER\\" + Utf8(kRunKey); }

bool RunValueExists(const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  const bool exists = RegQueryValueExW(key, Wide(name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return exists;
}

void WriteRunValue(const std::string& name, const std::string& executablePath,
                   const std::vector<std::string>& arguments) {
  RefuseControlCharacters(name, executablePath, arguments, "a command line");
  // Qt names the program with forward slashes; the value holds the path as Windows writes it.
  std::string windowsPath = executablePath;
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  std::string command = Quoted(windowsPath);
  for (const std::string& argument : arguments) command += ' ' + CommandArgument(argument);

  const RunKey key(KEY_SET_VALUE);
  if (key.status() != ERROR_SUCCESS) throw FileError(KeyError("Cannot write", key.status()));
  const std::wstring value = Wide(command);
  // A value is written as one step: the system never shows half of it.
  const LSTATUS status =
      RegSetValueExW(key.get(), Wide(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) throw FileError(KeyError("Cannot write", status));
}

void DeleteRunValue(const std::string& name) {
  const RunKey key(KEY_SET_VALUE);
  if (key.status() != ERROR_SUCCESS) throw FileError(KeyError("Cannot delete", key.status()));
  const LSTATUS status = RegDeleteValueW(key.get(), Wide(name).c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) throw FileError(KeyError("Cannot delete", status));
}

}  // namespace replivo::platform
