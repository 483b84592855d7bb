#pragma once
// What both backends check before they write a start-at-login command.
#include <string>
#include <string_view>
#include <vector>

namespace replivo::platform {

// Throws std::invalid_argument naming the first of the name, the executable's path or the
// arguments that holds a line break or another control character, which `holder` (an
// autostart entry, a command line) cannot hold.
void RefuseControlCharacters(const std::string& name, const std::string& executablePath,
                             const std::vector<std::string>& arguments, std::string_view holder);

}  // namespace replivo::platform
