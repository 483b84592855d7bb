#include "engine/ExclusionRules.h"

#include <optional>

#include "platform/PathIdentity.h"

namespace replivo {

LetterCase NativeLetterCase() {
  return platform::LetterCaseTellsPathsApart() ? LetterCase::Told : LetterCase::Ignored;
}

namespace {

bool IsSeparatorOf(const PathRules& paths, char c) { return paths.folderSeparators.find(c) != std::string_view::npos; }

// Windows paths: "\" separates there, and a full path names its drive or its server.
bool ReadsWindowsPaths(const PathRules& paths) { return IsSeparatorOf(paths, '\\'); }

bool IsWindowsFullPath(std::string_view text, const PathRules& paths) {
  if (text.size() < 3) return false;
  const char drive = text[0];
  const bool isLetter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  if (isLetter && text[1] == ':' && IsSeparatorOf(paths, text[2])) return true;
  return IsSeparatorOf(paths, text[0]) && IsSeparatorOf(paths, text[1]) && !IsSeparatorOf(paths, text[2]);
}

// Spaces at the end are dropped, as git drops them, unless the last one is escaped.
std::string_view WithoutEndSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') {
    std::size_t backslashes = 0;
    while (backslashes + 1 < text.size() && text[text.size() - 2 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 1) break;
    text.remove_suffix(1);
  }
  return text;
}

ExclusionRule::Segment SegmentOf(std::string_view text) {
  return {text == "**", NamePattern(text == "**" ? std::string_view("*") : text)};
}

// A pattern with a "/" at its start or inside: its names, each a segment.
void CompilePath(ExclusionRule& rule, std::string_view pattern, bool windowsPaths) {
  const bool fromTop = pattern.front() == '/';
  for (std::string_view name : NamesOfPath(pattern, kLinuxPathRules)) rule.segments.push_back(SegmentOf(name));
  // "**/name" is the name at any depth.
  if (rule.segments.size() == 2 && rule.segments[0].anyFolders && !rule.segments[1].anyFolders) {
    rule.segments.erase(rule.segments.begin());
    rule.kind = ExclusionRule::Kind::Name;
    return;
  }
  rule.kind = ExclusionRule::Kind::Path;
  for (const ExclusionRule::Segment& segment : rule.segments) {
    if (segment.anyFolders) {
      rule.hasAnyFolders = true;
    } else {
      ++rule.namedSegments;
    }
  }
  bool plain = fromTop && !windowsPaths;
  for (const ExclusionRule::Segment& segment : rule.segments) plain = plain && !segment.anyFolders && segment.name.IsPlainText();
  if (!plain) return;
  for (const ExclusionRule::Segment& segment : rule.segments) rule.fullPath.push_back(segment.name.PlainText());
}

// The rule of one line, or nothing for a line that takes no part. The line's letters are
// folded already when case is ignored.
std::optional<ExclusionRule> CompileLine(std::string_view text, std::size_t line, const PathRules& paths) {
  ExclusionRule rule;
  rule.line = line;
  text = WithoutEndSpaces(text);
  if (text.empty() || text.front() == '#') return std::nullopt;
  if (text.front() == '!') {
    rule.negated = true;
    text.remove_prefix(1);
  }
  const bool windowsPaths = ReadsWindowsPaths(paths);
  if (windowsPaths && IsWindowsFullPath(text, paths)) {
    rule.kind = ExclusionRule::Kind::FullPath;
    rule.foldersOnly = IsSeparatorOf(paths, text.back());
    for (std::string_view name : NamesOfPath(text, paths)) rule.fullPath.emplace_back(name);
    return rule;
  }
  while (!text.empty() && text.back() == '/') {
    rule.foldersOnly = true;
    text.remove_suffix(1);
  }
  if (text.find_first_not_of('/') == std::string_view::npos) return std::nullopt;
  if (text.find('/') == std::string_view::npos) {
    rule.kind = ExclusionRule::Kind::Name;
    rule.segments.push_back(SegmentOf(text));
  } else {
    CompilePath(rule, text, windowsPaths);
  }
  return rule;
}

// What the last name of a path must begin and end with for the rule to match it.
void NoteLastNameBytes(ExclusionRule& rule) {
  if (rule.kind == ExclusionRule::Kind::FullPath) {
    rule.lastNameFirstByte = static_cast<unsigned char>(rule.fullPath.back().front());
    rule.lastNameLastBytes.set(static_cast<unsigned char>(rule.fullPath.back().back()));
    return;
  }
  // A folder's tag, and "**" at the end, say nothing of the name. A plain full path names
  // the same last name as the pattern's last segment.
  if (rule.kind == ExclusionRule::Kind::CacheDirectoryTag || rule.kind == ExclusionRule::Kind::HiddenOrSystem ||
      rule.segments.back().anyFolders) {
    rule.lastNameLastBytes.set();
    return;
  }
  rule.lastNameFirstByte = rule.segments.back().name.FirstByte();
  rule.lastNameLastBytes = rule.segments.back().name.LastBytes();
}

}  // namespace

std::vector<std::string_view> NamesOfPath(std::string_view path, const PathRules& paths) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparatorOf(paths, path[i])) {
      if (i > start) names.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

bool ExclusionRule::MatchesBelow(std::span<const std::string_view> names) const {
  if (names.empty()) return false;
  if (kind == Kind::Name) return segments[0].name.Matches(names.back());
  if (kind != Kind::Path) return false;
  if (!hasAnyFolders) {
    if (names.size() != segments.size()) return false;
    // From the end: the last names tell paths apart most.
    for (std::size_t i = names.size(); i-- > 0;) {
      if (!segments[i].name.Matches(names[i])) return false;
    }
    return true;
  }
  return names.size() >= namedSegments && MatchesSegmentsFrom(0, names);
}

bool ExclusionRule::MatchesSegmentsFrom(std::size_t segment, std::span<const std::string_view> names) const {
  if (segment == segments.size()) return names.empty();
  if (!segments[segment].anyFolders) {
    return !names.empty() && segments[segment].name.Matches(names.front()) &&
           MatchesSegmentsFrom(segment + 1, names.subspan(1));
  }
  // "**" at the end stands for what is inside: one name at least.
  if (segment + 1 == segments.size()) return !names.empty();
  for (std::size_t skipped = 0; skipped <= names.size(); ++skipped) {
    if (MatchesSegmentsFrom(segment + 1, names.subspan(skipped))) return true;
  }
  return false;
}

ExclusionRules::ExclusionRules() = default;

ExclusionRules::ExclusionRules(std::vector<std::string> lines, PathMatching matching)
    : lines_(std::move(lines)), matching_(std::move(matching)) {
  for (std::size_t line = 0; line < lines_.size(); ++line) {
    const std::string_view text = WithoutEndSpaces(lines_[line]);
    const std::string_view named = text.starts_with('!') ? text.substr(1) : text;
    if (named == kCacheDirectoryTagRule || named == kHiddenOrSystemFoldersRule) {
      // Lines of their own: they speak of what a folder holds or is, not of its name.
      ExclusionRule rule;
      rule.line = line;
      rule.kind = named == kCacheDirectoryTagRule ? ExclusionRule::Kind::CacheDirectoryTag
                                                  : ExclusionRule::Kind::HiddenOrSystem;
      rule.negated = text.starts_with('!');
      rule.foldersOnly = true;
      rules_.push_back(std::move(rule));
      continue;
    }
    if (auto rule = CompileLine(IgnoresCase() ? Folded(text) : std::string(text), line, *matching_.paths)) {
      rules_.push_back(std::move(*rule));
    }
  }
  for (std::size_t i = rules_.size(); i-- > 0;) {
    ExclusionRule& rule = rules_[i];
    NoteLastNameBytes(rule);
    for (int isFolder = 0; isFolder < 2; ++isFolder) {
      if (rule.foldersOnly && isFolder == 0) continue;
      for (int last = 0; last < 256; ++last) {
        if (rule.lastNameLastBytes.test(static_cast<std::size_t>(last))) {
          candidates_[isFolder][last].push_back(static_cast<std::uint32_t>(i));
        }
      }
    }
  }
}

std::string ExclusionRules::Folded(std::string_view text) const {
  if (!IgnoresCase()) return std::string(text);
  // Most paths are ASCII, and every platform folds ASCII letters alone, to one side: the
  // platform's own folding is needed only for the other letters.
  static const bool toUpper = platform::FoldLetterCase("a") == "A";
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return platform::FoldLetterCase(text);
  std::string folded(text);
  for (char& c : folded) {
    if (toUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!toUpper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace replivo
