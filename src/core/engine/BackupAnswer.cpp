#include "engine/BackupAnswer.h"

#include <algorithm>

#include "engine/ChildPath.h"
#include "engine/PathMapping.h"
#include "platform/FileSystem.h"

namespace replivo {
namespace {

std::string LineWords(const ExclusionVerdict& verdict) {
  return "line " + std::to_string(verdict.line + 1) + " \"" + std::string(verdict.lineText) + "\"";
}

// The folder that a line excluded on the way to the path: the first `length` characters of
// the path below the listed folder, with the platform's separators.
std::string ExcludedFolderOf(const ListedFolderExclusions& listed, const std::string& relative, std::size_t length) {
  if (length == 0) return listed.ListedFolder();
  std::string below = relative.substr(0, length);
  std::replace(below.begin(), below.end(), '/', kNativePathRules.separator);
  return ChildPath(listed.ListedFolder(), below);
}

}  // namespace

BackupAnswer AnswerBackupQuestion(const FolderExclusions& exclusions, const BackupQuestion& question) {
  if (question.path.empty()) return {};
  if (!platform::IsAbsolutePath(question.path)) return {"Type or choose a full path"};
  // Nothing of the storage folder is ever copied into itself.
  if (!question.storageFolder.empty() && IsInsideFolder(question.path, question.storageFolder))
    return {"Not backed up: inside the storage folder"};
  const bool watched = std::any_of(question.watchedFolders.begin(), question.watchedFolders.end(),
                                   [&](const std::string& folder) { return IsInsideFolder(question.path, folder); });
  if (!watched) return {"Not backed up: not in a watched folder"};

  const ListedFolderExclusions* listed = exclusions.FolderOf(question.path);
  if (listed == nullptr) return {"Backed up"};  // no line takes part
  const std::string relative = listed->RelativePathOf(question.path).value_or("");
  const ExclusionVerdict verdict = listed->Decide(relative, question.isFolder);
  if (verdict.line == ExclusionVerdict::kNoLine) return {"Backed up"};
  if (!verdict.excluded) return {"Backed up: taken back in by " + LineWords(verdict), verdict.line};
  // Excluded with a folder above it, which is not even entered.
  if (verdict.matchedLength < relative.size()) {
    return {"Not backed up: the folder " + ExcludedFolderOf(*listed, relative, verdict.matchedLength) + " is excluded by " +
                LineWords(verdict),
            verdict.line};
  }
  return {"Not backed up: excluded by " + LineWords(verdict), verdict.line};
}

}  // namespace replivo
