#include "platform/PathIdentity.h"

#include "platform/win/WinText.h"

namespace replivo::platform {

// Windows file systems ignore letter case in names, by a fixed upper-case table rather
// than the user's language: the invariant locale's upper case stands for it.
std::string PathIdentity(std::string_view path) {
  std::wstring wide = Wide(path);
  if (wide.empty()) return {};
  const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), static_cast<int>(wide.size()),
                                   nullptr, 0, nullptr, nullptr, 0);
  std::wstring upper(static_cast<std::size_t>(length), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), static_cast<int>(wide.size()), upper.data(),
                length, nullptr, nullptr, 0);
  return Utf8(upper);
}

// The same table as the file systems' own: names equal under it are one name there.
std::string FoldLetterCase(std::string_view text) { return PathIdentity(text); }

bool LetterCaseTellsPathsApart() { return false; }

}  // namespace replivo::platform
