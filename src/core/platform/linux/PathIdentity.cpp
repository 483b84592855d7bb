#include "platform/PathIdentity.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace replivo::platform {

std::string PathIdentity(std::string_view path) { return std::string(path); }

std::string FoldLetterCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t at = 0; at < length;) {
    if (bytes[at] < 0x80) {
      const char c = static_cast<char>(bytes[at++]);
      folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      continue;
    }
    const int32_t start = at;
    UChar32 character = 0;
    U8_NEXT(bytes, at, length, character);
    if (character < 0) {
      // Not UTF-8: the name is bytes, kept as they are.
      folded.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
      continue;
    }
    // Simple folding, one character for one: file systems fold by a table of that kind,
    // so "ß" stays apart from "ss".
    const UChar32 fold = u_foldCase(character, U_FOLD_CASE_DEFAULT);
    uint8_t encoded[U8_MAX_LENGTH];
    int32_t used = 0;
    U8_APPEND_UNSAFE(encoded, used, fold);
    folded.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(used));
  }
  return folded;
}

bool LetterCaseTellsPathsApart() { return true; }

}  // namespace replivo::platform
