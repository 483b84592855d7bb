#pragma once

#include <string>

namespace replivo::platform {

// The user's locale for ordering text, as an ICU locale name ("de_DE", "sv_SE"); empty for
// the C and POSIX locales, which get the root collation.
std::string UserCollationLocale();

}  // namespace replivo::platform
