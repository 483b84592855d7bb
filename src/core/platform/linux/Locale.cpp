/*
 * Takes the user's sorting locale from the environment, the overriding variable first, and reduces
 * it to a plain name.
 */
#include "platform/Locale.h"

#include <cstdlib>
#include <string_view>

namespace replivo::platform {
namespace {

std::string FirstSetVariable(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // An empty LC_ALL counts as unset, so LC_COLLATE is tried next.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

std::string UserCollationLocale() {
  std::string name = FirstSetVariable({"LC_ALL", "LC_COLLATE", "LANG"});
  // "de_DE.UTF-8@euro" -> "de_DE": ICU wants the language and region only.
  name = name.substr(0, name.find_first_of(".@"));
  // Tested after the cut, so "C.UTF-8" gives an empty name too.
  if (name == "C" || name == "POSIX") return {};
  return name;
}

}  // namespace replivo::platform
