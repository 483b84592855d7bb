#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace replivo::platform {

// Reads the whole file, handing over its contents in pieces as they are read. Others may
// read the file meanwhile. Throws FileError "Cannot open file "<path>". <system text>"
// when the file cannot be opened or read.
void ReadFileInPieces(const std::string& path, const std::function<void(std::string_view)>& piece);

}  // namespace replivo::platform
