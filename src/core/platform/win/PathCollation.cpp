#include "platform/PathCollation.h"

#include <algorithm>

#include "platform/win/WinText.h"

namespace replivo::platform {

// The keys are those of CompareStringEx with NORM_IGNORECASE: two paths' keys compare as
// the system compares the paths, in the locale the user chose.
struct PathCollation::Collator {
  std::wstring locale;  // empty: the invariant locale
};

PathCollation::PathCollation(const std::string& locale) : collator_(std::make_unique<Collator>()) {
  std::wstring name = platform::Wide(locale);
  // ICU's spelling ("de_DE") names the same locale as Windows's ("de-DE").
  std::replace(name.begin(), name.end(), L'_', L'-');
  // An unknown name orders as the invariant locale, as ICU falls back to its root.
  if (!name.empty() && IsValidLocaleName(name.c_str()) != 0) collator_->locale = std::move(name);
}

PathCollation::~PathCollation() = default;

namespace {

// Far beyond the longest path Windows takes (32767 UTF-16 units); see the Linux part.
constexpr std::size_t kKeyedBytes = 1 << 17;

constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;

}  // namespace

void PathCollation::AppendSortKey(std::string_view path, std::string& out) const {
  path = path.substr(0, std::min(path.size(), kKeyedBytes));
  const std::wstring wide = platform::Wide(path);
  const wchar_t* locale = collator_->locale.empty() ? LOCALE_NAME_INVARIANT : collator_->locale.c_str();
  const std::size_t start = out.size();
  if (!wide.empty()) {
    const int length = static_cast<int>(wide.size());
    const int needed = LCMapStringEx(locale, kFlags, wide.c_str(), length, nullptr, 0, nullptr, nullptr, 0);
    if (needed > 0) {
      out.resize(start + static_cast<std::size_t>(needed));
      const int written = LCMapStringEx(locale, kFlags, wide.c_str(), length, reinterpret_cast<LPWSTR>(out.data() + start),
                                        needed, nullptr, nullptr, 0);
      out.resize(start + static_cast<std::size_t>(std::max(written, 0)));
    }
  }
  // The key ends with its one 0 byte, which the system's keys end with too.
  while (out.size() > start && out.back() == '\0') out.pop_back();
  out.push_back('\0');
}

}  // namespace replivo::platform
