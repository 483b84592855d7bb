#include "platform/Locale.h"

#include "platform/win/WinText.h"

namespace replivo::platform {

// The user's locale as Windows names it ("de-DE"); the collation takes it as it is.
std::string UserCollationLocale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  if (length <= 1) return {};
  return Utf8(std::wstring_view(name, static_cast<std::size_t>(length - 1)));
}

}  // namespace replivo::platform
