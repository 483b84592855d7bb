#include "engine/DefaultExclusions.h"

#include "engine/ExclusionRules.h"

namespace replivo {
namespace {

#ifdef _WIN32
// Each drive's recycle bin, under whichever folder of it is listed.
constexpr std::string_view kOtherTrash[] = {"$Recycle.Bin/"};
#else
// The trash a desktop keeps at the top of a drive other than the home drive, per user.
constexpr std::string_view kOtherTrash[] = {".Trash-*/"};
#endif

constexpr std::string_view kWorkFilesOfPrograms[] = {
    ".~lock.*#",  // LibreOffice's lock of an open document
    "*.swp",      // Vim's swap file
    "*.swx",      // the file Vim writes to try a folder before it puts its swap file there
    "*~",    // the backup copy of Emacs, gedit, Kate and others
    "~$*",   // Microsoft Office's lock (owner) file
    ".#*",   // Emacs's lock link
    "*.part",        // Firefox's download in progress
    "*.crdownload",  // Chrome's and Edge's
    "*.download",    // Safari's
    "*.partial",     // the older Edge's and Internet Explorer's
};

}  // namespace

std::string FolderLine(std::string_view folder) {
  std::string line;
#ifdef _WIN32
  // Windows full paths are read as they are written: "\" separates there.
  line = folder;
  if (line.empty() || (line.back() != '\\' && line.back() != '/')) line += '\\';
#else
  for (char c : folder) {
    if (c == '\\' || c == '*' || c == '?' || c == '[') line += '\\';
    line += c;
  }
  // The "/" at the end keeps a name's spaces at its end from being dropped as the line's.
  if (line.empty() || line.back() != '/') line += '/';
#endif
  return line;
}

std::string FileLine(std::string_view file) {
#ifdef _WIN32
  // Read as it is written, as FolderLine's; a Windows name never ends in a space.
  return std::string(file);
#else
  std::string line;
  for (char c : file) {
    if (c == '\\' || c == '*' || c == '?' || c == '[') line += '\\';
    line += c;
  }
  // The list drops spaces at a line's end unless the last is escaped; the ones before it
  // stay then.
  if (!line.empty() && line.back() == ' ') line.insert(line.size() - 1, 1, '\\');
  return line;
#endif
}

std::vector<std::string> DefaultExclusionLines(const platform::DisposableFolders& folders) {
  std::vector<std::string> lines;
  lines.emplace_back(kCacheDirectoryTagRule);
#ifdef _WIN32
  // Programs and the system keep their own data in such folders; a scan has always passed
  // over them. A line of the list now, which the user may remove.
  lines.emplace_back(kHiddenOrSystemFoldersRule);
#endif
  for (const std::string& folder : folders.caches) lines.push_back(FolderLine(folder));
  for (const std::string& folder : folders.trash) lines.push_back(FolderLine(folder));
  for (std::string_view line : kOtherTrash) lines.emplace_back(line);
  for (std::string_view line : kWorkFilesOfPrograms) lines.emplace_back(line);
  return lines;
}

std::vector<std::string> DefaultExclusionLines() { return DefaultExclusionLines(platform::UserDisposableFolders()); }

}  // namespace replivo
