#include "platform/PathIdentity.h"

namespace replivo::platform {

std::string PathIdentity(std::string_view path) { return std::string(path); }

bool LetterCaseTellsPathsApart() { return true; }

}  // namespace replivo::platform
