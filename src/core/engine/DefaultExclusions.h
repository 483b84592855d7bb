#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/DisposableFolders.h"

namespace replivo {

// The lines a list of exclusions starts with on this platform, in this order: the cache
// directory tag; the user's caches and trash by their full paths; the trash of other
// drives (".Trash-*/" on Linux, "$Recycle.Bin/" on Windows); lock, swap and backup files of
// editors and office programs (".~lock.*#", "*.swp", "*.swx", "*~", "~$*", ".#*"); partial
// downloads ("*.part", "*.crdownload", "*.download", "*.partial"). None of them holds
// anything the user made that is not kept elsewhere, or that a restore could use: a
// half-downloaded or locked file is useless once its program is gone.
std::vector<std::string> DefaultExclusionLines(const platform::DisposableFolders& folders);

// The same for the user's own folders, as the platform names them.
std::vector<std::string> DefaultExclusionLines();

// The line that names a folder by its full path (with the platform's separators), the
// folder and everything below it. On Linux the characters the syntax reads ("\", "*", "?",
// "[") are escaped, so that the line names that folder alone.
std::string FolderLine(std::string_view folder);

// The line that names one file by its full path (with the platform's separators), escaped
// as FolderLine escapes; spaces at the end of its name are kept.
std::string FileLine(std::string_view file);

}  // namespace replivo
