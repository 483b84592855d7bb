#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ExclusionRules.h"

namespace replivo {

// What the list says of one path, and which line says it.
struct ExclusionVerdict {
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  bool excluded = false;
  // The deciding line's index in the list: the last line that matched, a "!" line for a
  // path taken back in; kNoLine when no line speaks of the path (it is backed up).
  std::size_t line = kNoLine;
  std::string_view lineText;  // that line as listed; valid as long as the rules are
  // How much of the relative path the line matched: all of it, or only the folder above it
  // that is excluded; 0 for the listed folder itself (and when no line matched).
  std::size_t matchedLength = 0;
};

// The list as it applies below one listed folder: the questions of a walk, of the routing
// of change reports and of the queue, for paths given relative to that folder, with "/"
// between their names ("Projects/app/build", without a "/" at either end). Made anew when
// the list or the listed folders change; read by any number of threads at once.
//
// A walk asks DecideEntry of each entry and does not enter a folder it excludes. Where the
// folders above a path were not judged by the asker, Decide judges them on the way; each
// folder on that way costs a look for its tag on the disk while the tag's line is listed.
class ListedFolderExclusions {
 public:
  // Looks at the listed folder itself once, now: the full-path lines that hold it, and its
  // cache directory tag. The folder is written as the folder list holds it.
  ListedFolderExclusions(std::shared_ptr<const ExclusionRules> rules, std::string listedFolder);

  const std::string& ListedFolder() const { return listedFolder_; }
  const ExclusionRules& Rules() const { return *rules_; }

  // The listed folder itself: excluded when it lies in a folder that a full-path line
  // names, or holds a valid tag while the tag's line is listed. Nothing below it is
  // backed up then.
  const ExclusionVerdict& ListedFolderVerdict() const { return listedVerdict_; }

  // A path below the listed folder, as a whole: the listed folder and each folder on the
  // way are looked at first, and the first of them that is excluded decides, since a walk
  // never enters it. For a path on its own: a change report, a queued file, a question of
  // the user's. The empty path is the listed folder.
  ExclusionVerdict Decide(std::string_view relativePath, bool isFolder) const;

  // The same for one entry of a walk, whose folders above were judged already and entered:
  // only the entry's own name and path are looked at. A folder it excludes is not entered.
  ExclusionVerdict DecideEntry(std::string_view relativePath, bool isFolder) const;

  // The path below the listed folder, as the questions take it ("/" between its names),
  // for a full path written with the platform's separators; nothing when the path is not
  // inside the listed folder. The listed folder itself gives "".
  std::optional<std::string> RelativePathOf(std::string_view fullPath) const;

 private:
  struct Names;
  ExclusionVerdict DecideNames(const Names& names, std::size_t count, bool isFolder) const;
  bool NamesFullPathBelow(std::size_t rule, std::span<const std::string_view> names) const;
  // The full path of the first `count` names below the listed folder.
  std::string FullPathOf(const Names& names, std::size_t count) const;
  bool HoldsTag(const Names& names, std::size_t count) const;
  ExclusionVerdict JudgeListedFolder() const;
  ExclusionVerdict VerdictOf(const ExclusionRule& rule, std::size_t matchedLength) const;

  std::shared_ptr<const ExclusionRules> rules_;
  std::string listedFolder_;
  std::vector<std::string> listedNames_;  // folded as the rules compare
  // By rule: what is left of its full path below the listed folder, when the path lies
  // below it; empty otherwise.
  std::vector<std::vector<std::string>> fullPathsBelow_;
  ExclusionVerdict listedVerdict_;
};

}  // namespace replivo
