#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/NamePattern.h"
#include "engine/PathMapping.h"
#include "platform/CacheDirectoryTag.h"
#include "platform/HiddenFolder.h"

namespace replivo {

// The list of exclusions: one rule per line, in the syntax users know from .gitignore.
//
//   *.part          a name at any depth: "*", "?", "[a-z]", "[!0-9]", "\" as in NamePattern
//   build/          a "/" at the end: folders only
//   /notes.txt      a "/" at the start or inside: the path below the listed folder, from its
//   docs/*.pdf        top ("docs/*.pdf" does not match "a/docs/x.pdf")
//   **/logs         "**/" at the start: at any depth; "a/**/b": a/b, a/x/b, a/x/y/b;
//   abc/**            "/**" at the end: everything inside abc, not abc itself
//   !keep.part      "!": takes back in what an earlier line excluded
//   # a comment     "#" at the start, and blank lines, take no part; "\#", "\!" for names
//                   that begin so; spaces at the end are dropped unless written "\ "
//   CACHEDIR.TAG    this line alone: a folder that holds a valid cache directory tag
//
// A later line wins over an earlier one. A path below an excluded folder is excluded with
// it, whatever a later "!" says of the path itself: the folder is not entered, so nothing
// inside it is looked at (as in git).
//
// Full paths: a line may name a folder or file by its full path, as the cache folder of
// the defaults. On Linux such a line is one that begins with "/" and has no wildcard
// ("/home/ann/.cache/"); it keeps its meaning from the top of each listed folder too, and
// the two meet when "/" is the listed folder. On Windows it begins with a drive or a server
// ("C:\Users\ann\AppData\Local\Temp\", "\\server\share\x") and has only that meaning;
// its "\" separates folders there and escapes nothing. It matches that path and, as a
// folder, everything below it, from whatever listed folder it is reached: also a listed
// folder that lies inside it.
//
// Every other line separates names with "/" alone, on Windows too, where a "\" in it
// escapes as anywhere else. Letters compare as the platform's file systems compare names:
// case ignored on Windows.

inline constexpr std::string_view kCacheDirectoryTagRule = "CACHEDIR.TAG";
// The line that keeps out the folders with the hidden or system attribute below a listed
// folder (Windows; no folder has them on Linux). A listed folder is the user's own choice,
// whatever its attributes.
inline constexpr std::string_view kHiddenOrSystemFoldersRule = "HIDDEN-SYSTEM-FOLDERS";

enum class LetterCase { Told, Ignored };
// Told apart on Linux, ignored on Windows.
LetterCase NativeLetterCase();

// How the rules read paths and look at folders: the platform's, unless a test says otherwise.
struct PathMatching {
  // The separators of listed folders and of full paths; relative paths use "/" alone.
  const PathRules* paths = &kNativePathRules;
  LetterCase letterCase = NativeLetterCase();
  std::function<bool(const std::string& folder)> holdsCacheDirectoryTag = platform::FolderHoldsCacheDirectoryTag;
  std::function<bool(const std::string& folder)> isHiddenOrSystemFolder = platform::FolderIsHiddenOrSystem;
};

// One line of the list that takes part, compiled.
struct ExclusionRule {
  enum class Kind {
    Name,               // the last name of a path, at any depth
    Path,               // the whole path below the listed folder
    FullPath,           // only the full path it names (Windows)
    CacheDirectoryTag,  // a folder that holds a valid tag
    HiddenOrSystem,     // a folder with the hidden or system attribute
  };
  struct Segment {
    bool anyFolders;  // "**": any number of folders (at least one when it is the last)
    NamePattern name;
  };

  std::size_t line = 0;  // its index in the list
  Kind kind = Kind::Name;
  bool negated = false;
  bool foldersOnly = false;
  std::vector<Segment> segments;  // Name: one; Path: one per name of the pattern
  std::size_t namedSegments = 0;  // Path: the segments that are not "**"
  bool hasAnyFolders = false;
  // The full path the line names, as its names (letters folded as the rules compare them);
  // empty when it names none.
  std::vector<std::string> fullPath;
  // The byte that the last name of every path it matches begins with (-1: none), and
  // the bytes it may end with.
  int lastNameFirstByte = -1;
  std::bitset<256> lastNameLastBytes;

  // For a Name or Path rule: whether it matches the path below the listed folder that
  // these names make (folded as the rules compare them).
  bool MatchesBelow(std::span<const std::string_view> names) const;

 private:
  bool MatchesSegmentsFrom(std::size_t segment, std::span<const std::string_view> names) const;
};

// The list, compiled once; read by any number of threads at once.
class ExclusionRules {
 public:
  ExclusionRules();
  explicit ExclusionRules(std::vector<std::string> lines, PathMatching matching = {});

  // The list as given, blank lines and comments included: a rule's line indexes it.
  const std::vector<std::string>& Lines() const { return lines_; }
  // The lines that take part, in the list's order.
  const std::vector<ExclusionRule>& Rules() const { return rules_; }
  const PathMatching& Matching() const { return matching_; }
  bool IgnoresCase() const { return matching_.letterCase == LetterCase::Ignored; }
  // The text in the one letter case in which the rules compare, when case is ignored.
  std::string Folded(std::string_view text) const;

  // The rules that may match a path whose last name (folded, not empty) is this, latest
  // line first: the others cannot, by the byte that name ends with. Most lines are a name
  // or its end ("*.part"), so a path is tried against a few rules instead of all of them.
  std::span<const std::uint32_t> CandidatesFor(std::string_view lastName, bool isFolder) const {
    return candidates_[isFolder ? 1 : 0][static_cast<unsigned char>(lastName.back())];
  }

 private:
  std::vector<std::string> lines_;
  PathMatching matching_;
  std::vector<ExclusionRule> rules_;
  // [file, folder][the last byte of the name]: indexes into rules_, latest first.
  std::vector<std::uint32_t> candidates_[2][256];
};

// The names of a path, split at the folder separators of the rules, without empty ones:
// "a//b/" has the names of "a/b".
std::vector<std::string_view> NamesOfPath(std::string_view path, const PathRules& paths);

}  // namespace replivo
