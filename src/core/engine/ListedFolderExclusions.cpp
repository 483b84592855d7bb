#include "engine/ListedFolderExclusions.h"

#include <algorithm>
#include <map>

#include "engine/ChildPath.h"

namespace replivo {

namespace {

// The names of a relative path, which only "/" separates, into a vector kept for the next
// question: NamesOfPath, without making a vector each time.
void SplitRelative(std::string_view text, std::vector<std::string_view>& names) {
  names.clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

template <class A, class B>
bool SameNames(std::span<const A> a, std::span<const B> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const A& x, const B& y) { return std::string_view(x) == std::string_view(y); });
}

}  // namespace

// A relative path's names as given, and as the rules compare them. Kept by the thread
// between questions, so that a question makes no copy once the vectors have grown.
struct ListedFolderExclusions::Names {
  std::string_view text;
  std::vector<std::string_view> given;
  std::string foldedText;
  std::vector<std::string_view> folded;

  void Read(std::string_view relativePath, const ExclusionRules& rules) {
    text = relativePath;
    SplitRelative(relativePath, given);
    if (!rules.IgnoresCase()) {
      folded = given;
      return;
    }
    // Folding never makes nor takes a "/": the names stay the same in number.
    foldedText = rules.Folded(relativePath);
    SplitRelative(foldedText, folded);
  }
  // How far the first count names reach into the text.
  std::size_t LengthOf(std::size_t count) const {
    return count == 0 ? 0 : static_cast<std::size_t>(given[count - 1].data() + given[count - 1].size() - text.data());
  }
};

ListedFolderExclusions::ListedFolderExclusions(std::shared_ptr<const ExclusionRules> rules, std::string listedFolder)
    : rules_(std::move(rules)), listedFolder_(std::move(listedFolder)) {
  const PathRules& paths = *rules_->Matching().paths;
  const std::string folded = rules_->Folded(listedFolder_);
  const std::vector<std::string_view> names = NamesOfPath(folded, paths);
  listedNames_.assign(names.begin(), names.end());
  fullPathsBelow_.resize(rules_->Rules().size());
  for (std::size_t i = 0; i < rules_->Rules().size(); ++i) {
    const std::vector<std::string>& full = rules_->Rules()[i].fullPath;
    if (full.size() <= listedNames_.size()) continue;
    const std::span<const std::string> top(full.data(), listedNames_.size());
    if (SameNames(top, std::span<const std::string>(listedNames_))) {
      fullPathsBelow_[i].assign(full.begin() + static_cast<std::ptrdiff_t>(listedNames_.size()), full.end());
    }
  }
  listedVerdict_ = JudgeListedFolder();
}

ExclusionVerdict ListedFolderExclusions::VerdictOf(const ExclusionRule& rule, std::size_t matchedLength) const {
  return {!rule.negated, rule.line, rules_->Lines()[rule.line], matchedLength};
}

// The folders above the listed folder and the folder itself, from the top down, as a walk
// from the root would meet them: only full-path lines name them, and the tag's line speaks
// of the listed folder alone. At each depth the last line that matches decides; the first
// depth excluded ends the walk.
ExclusionVerdict ListedFolderExclusions::JudgeListedFolder() const {
  std::map<std::size_t, const ExclusionRule*> deciding;  // by depth: the last line matching there
  std::optional<bool> holdsTag;
  for (const ExclusionRule& rule : rules_->Rules()) {
    std::size_t depth = 0;
    if (rule.kind == ExclusionRule::Kind::CacheDirectoryTag) {
      if (!holdsTag) holdsTag = rules_->Matching().holdsCacheDirectoryTag(listedFolder_);
      if (!*holdsTag) continue;
      depth = listedNames_.size();
    } else {
      const std::vector<std::string>& full = rule.fullPath;
      if (full.empty() || full.size() > listedNames_.size()) continue;
      if (!SameNames(std::span<const std::string>(full), std::span<const std::string>(listedNames_.data(), full.size()))) {
        continue;
      }
      depth = full.size();
    }
    deciding[depth] = &rule;
  }
  ExclusionVerdict verdict;
  for (const auto& [depth, rule] : deciding) {
    verdict = VerdictOf(*rule, 0);
    if (verdict.excluded) break;
  }
  return verdict;
}

bool ListedFolderExclusions::NamesFullPathBelow(std::size_t rule, std::span<const std::string_view> names) const {
  const std::vector<std::string>& below = fullPathsBelow_[rule];
  return !below.empty() && SameNames(std::span<const std::string>(below), names);
}

std::string ListedFolderExclusions::FullPathOf(const Names& names, std::size_t count) const {
  const PathRules& paths = *rules_->Matching().paths;
  std::string relative(names.text.substr(0, names.LengthOf(count)));
  std::replace(relative.begin(), relative.end(), '/', paths.separator);
  return ChildPath(listedFolder_, relative, paths);
}

bool ListedFolderExclusions::HoldsTag(const Names& names, std::size_t count) const {
  return rules_->Matching().holdsCacheDirectoryTag(FullPathOf(names, count));
}

ExclusionVerdict ListedFolderExclusions::DecideNames(const Names& names, std::size_t count, bool isFolder) const {
  const std::span<const std::string_view> folded(names.folded.data(), count);
  const std::string_view lastName = folded.back();
  const auto firstByte = static_cast<unsigned char>(lastName.front());
  const std::vector<ExclusionRule>& rules = rules_->Rules();
  for (const std::uint32_t index : rules_->CandidatesFor(lastName, isFolder)) {
    const ExclusionRule& rule = rules[index];
    if (rule.lastNameFirstByte >= 0 && rule.lastNameFirstByte != firstByte) continue;
    bool matches = false;
    switch (rule.kind) {
      case ExclusionRule::Kind::Name:
      case ExclusionRule::Kind::Path:
        matches = rule.MatchesBelow(folded) || (!rule.fullPath.empty() && NamesFullPathBelow(index, folded));
        break;
      case ExclusionRule::Kind::FullPath:
        matches = NamesFullPathBelow(index, folded);
        break;
      case ExclusionRule::Kind::CacheDirectoryTag:
        matches = HoldsTag(names, count);
        break;
      case ExclusionRule::Kind::HiddenOrSystem:
        matches = isFolder && rules_->Matching().isHiddenOrSystemFolder(FullPathOf(names, count));
        break;
    }
    if (matches) return VerdictOf(rule, names.LengthOf(count));
  }
  return {};
}

ExclusionVerdict ListedFolderExclusions::Decide(std::string_view relativePath, bool isFolder) const {
  if (listedVerdict_.excluded) return listedVerdict_;
  thread_local Names names;
  names.Read(relativePath, *rules_);
  if (names.given.empty()) return listedVerdict_;
  for (std::size_t count = 1; count < names.given.size(); ++count) {
    ExclusionVerdict above = DecideNames(names, count, true);
    if (above.excluded) return above;
  }
  return DecideNames(names, names.given.size(), isFolder);
}

ExclusionVerdict ListedFolderExclusions::DecideEntry(std::string_view relativePath, bool isFolder) const {
  thread_local Names names;
  names.Read(relativePath, *rules_);
  if (names.given.empty()) return listedVerdict_;
  return DecideNames(names, names.given.size(), isFolder);
}

std::optional<std::string> ListedFolderExclusions::RelativePathOf(std::string_view fullPath) const {
  const std::vector<std::string_view> names = NamesOfPath(fullPath, *rules_->Matching().paths);
  if (names.size() < listedNames_.size()) return std::nullopt;
  for (std::size_t i = 0; i < listedNames_.size(); ++i) {
    const bool same = rules_->IgnoresCase() ? rules_->Folded(names[i]) == listedNames_[i] : names[i] == listedNames_[i];
    if (!same) return std::nullopt;
  }
  std::string relative;
  for (std::size_t i = listedNames_.size(); i < names.size(); ++i) {
    if (!relative.empty()) relative += '/';
    relative.append(names[i]);
  }
  return relative;
}

}  // namespace replivo
