#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace replivo {

// What the storage folder keeps of earlier versions, as a whole.
struct VersionsTally {
  std::int64_t count = 0;
  std::int64_t bytes = 0;
  // When the oldest kept version stopped being the newest, in ns since 1970 (UTC).
  std::optional<std::int64_t> oldestNs;
};

// Counts the versions in the storage folder's versions folder by the rules the thinning
// goes by: a link is never entered or counted, nor a folder of another drive, and only a
// regular file named as a version below a file's folder is one. Nothing when there is none.
VersionsTally TallyVersions(const std::string& storageFolder);

}  // namespace replivo
