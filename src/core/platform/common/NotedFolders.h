#pragma once
// The note of the folders a clone run writes its temporary copies into: one folder a
// line, written before the copies, so that the next start can remove those a kill cut
// short without walking the storage folder.
#include <cstdio>
#include <string>
#include <vector>

namespace replivo::platform {

// The folders an open note names, read to its end; a last line without its line feed was
// cut short while it was written, and is left out.
std::vector<std::string> ReadNotedFolders(std::FILE* note);

}  // namespace replivo::platform
