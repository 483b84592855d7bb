#include "platform/PathCollation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace replivo::platform {

struct PathCollation::Collator {
  UCollator* icu = nullptr;
};

PathCollation::PathCollation(const std::string& locale) : collator_(std::make_unique<Collator>()) {
  UErrorCode status = U_ZERO_ERROR;
  collator_->icu = ucol_open(locale.c_str(), &status);
  if (U_FAILURE(status)) {
    throw std::runtime_error("Cannot open the collation for locale \"" + locale + "\". " +
                             u_errorName(status));
  }
  // Secondary strength: accents count, letter case does not.
  ucol_setStrength(collator_->icu, UCOL_SECONDARY);
}

PathCollation::~PathCollation() { ucol_close(collator_->icu); }

namespace {

// Far beyond the longest path a file system takes (4096 bytes on Linux, 32767 UTF-16 units
// on Windows). Only a damaged list file holds longer lines; keying just their start keeps
// a queue file of one huge line from costing many times its size in keys.
constexpr std::size_t kKeyedBytes = 1 << 17;

}  // namespace

void PathCollation::AppendSortKey(std::string_view path, std::string& out) const {
  path = path.substr(0, std::min(path.size(), kKeyedBytes));
  thread_local std::vector<UChar> utf16;
  if (utf16.size() < path.size() + 1) utf16.resize(path.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, path.data(),
                       static_cast<int32_t>(path.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) length = 0;

  const std::size_t start = out.size();
  out.resize(start + 3 * path.size() + 16);
  auto keyInto = [&](std::size_t room) {
    return ucol_getSortKey(collator_->icu, utf16.data(), length,
                           reinterpret_cast<uint8_t*>(out.data() + start),
                           static_cast<int32_t>(room));
  };
  std::size_t needed = static_cast<std::size_t>(keyInto(out.size() - start));
  if (needed > out.size() - start) {
    out.resize(start + needed);
    needed = static_cast<std::size_t>(keyInto(needed));
  }
  out.resize(start + needed);
}

}  // namespace replivo::platform
