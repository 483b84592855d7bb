#pragma once

#include <string>

namespace replivo::platform {

// True when the path names an existing file that is marked read-only: on Linux, a file
// whose owner has no write permission ("chmod -w"). The mark is read from the file itself,
// so it holds whoever runs the program, root included; a missing file is not marked.
bool IsMarkedReadOnly(const std::string& path);

}  // namespace replivo::platform
