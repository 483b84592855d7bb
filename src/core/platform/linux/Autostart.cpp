#include "platform/Autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "platform/DataFolder.h"
#include "platform/FileSystem.h"
#include "platform/common/CommandParts.h"

namespace replivo::platform {
namespace {

std::string EntryPath(const std::string& name) { return JoinPath(AutostartFolder(), name + ".desktop"); }

// The characters the Desktop Entry rules reserve in an Exec line: an argument holding one
// of them is read as intended only when quoted.
bool NeedsQuotes(std::string_view argument) {
  return argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
}

// One argument of an Exec line, written so that whatever it holds stays one argument and
// is never read as a field code or by a shell. Three layers, inner first: an argument with
// a reserved character is quoted, and inside the quotes '"', '`', '$' and '\' are escaped;
// a literal '%' is doubled, quoted or not; and the value as a whole escapes '\' once more,
// as every string value of a desktop entry does.
std::string ExecArgument(std::string_view argument) {
  std::string quoted;
  if (NeedsQuotes(argument)) {
    quoted += '"';
    for (const char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = argument;
  }

  std::string value;
  for (const char c : quoted) {
    if (c == '%') value += '%';
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string EntryText(const std::string& name, const std::string& executablePath,
                      const std::vector<std::string>& arguments) {
  std::string exec = ExecArgument(executablePath);
  for (const std::string& argument : arguments) exec += ' ' + ExecArgument(argument);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + name + "\n"
         "Exec=" + exec + "\n";
}

}  // namespace

std::string AutostartFolder() { return JoinPath(UserConfigFolder(), "autostart"); }

bool RunValueExists(const std::string& name) { return FileExists(EntryPath(name)); }

void WriteRunValue(const std::string& name, const std::string& executablePath,
                   const std::vector<std::string>& arguments) {
  RefuseControlCharacters(name, executablePath, arguments, "an autostart entry");
  CreateFolderPath(AutostartFolder());
  ReplaceFileContents(EntryPath(name), EntryText(name, executablePath, arguments));
}

void DeleteRunValue(const std::string& name) {
  CreateFolderPath(AutostartFolder());
  const std::string path = EntryPath(name);
  if (!FileExists(path)) return;
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    throw FileError("Cannot delete file \"" + path + "\". " + SystemErrorText(errno));
  }
}

}  // namespace replivo::platform
