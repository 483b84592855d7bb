#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace replivo::platform {

// The user's locale order for paths with letter case ignored: on Linux ICU at secondary
// strength, on Windows the system's own collation (CompareStringEx's order, NORM_IGNORECASE).
// Paths are UTF-8; bytes that are not valid UTF-8 order as U+FFFD. Only the first 128 KiB
// of a path make its key: texts longer than any real path order by that start, then by
// their bytes. The platform layer implements it.
class PathCollation {
 public:
  // An empty locale name selects the root collation (on Windows the invariant locale).
  explicit PathCollation(const std::string& locale);
  ~PathCollation();
  PathCollation(const PathCollation&) = delete;
  PathCollation& operator=(const PathCollation&) = delete;

  // Appends the path's sort key: bytes that compare (as unsigned, like strcmp) in the
  // collation's order, ended by the one 0 byte they hold.
  void AppendSortKey(std::string_view path, std::string& out) const;

 private:
  struct Collator;
  std::unique_ptr<Collator> collator_;
};

}  // namespace replivo::platform
