#include "engine/CaseTwins.h"

#include <algorithm>

#include "engine/PathMapping.h"
#include "platform/FolderReader.h"
#include "platform/PathIdentity.h"

namespace replivo {
namespace {

std::vector<CaseTwins::Name> ReadNames(const std::string& folder) {
  std::vector<CaseTwins::Name> names;
  platform::FolderReader reader(folder);
  platform::FolderEntry entry;
  while (reader.Next(entry)) names.push_back({entry.name, entry.isFile});
  return names;
}

std::string JoinName(const std::string& folder, const std::string& name) {
  if (!folder.empty() && kNativePathRules.folderSeparators.find(folder.back()) != std::string_view::npos) {
    return folder + name;
  }
  return folder + kNativePathRules.separator + name;
}

// One way down the folders: the path so far, and whether it is the file's own spelling.
struct Branch {
  std::string path;
  bool own = false;
};

}  // namespace

CaseTwins::CaseTwins() : listFolder_(ReadNames) {}

CaseTwins::CaseTwins(ListFolder listFolder) : listFolder_(std::move(listFolder)) {}

const CaseTwins::Listing& CaseTwins::ListingOf(const std::string& folder, bool fresh) {
  auto found = listings_.find(folder);
  if (found != listings_.end() && !fresh) return found->second;
  Listing listing;
  for (Name& name : listFolder_(folder)) {
    std::string key = platform::FoldLetterCase(name.name);
    listing[key].push_back(std::move(name));
  }
  return listings_[folder] = std::move(listing);
}

std::string CaseTwins::Search(const std::string& root, const std::vector<std::string>& names, bool fresh) {
  std::vector<Branch> branches{{root, true}};
  for (std::size_t i = 0; i < names.size() && !branches.empty(); ++i) {
    const bool last = i + 1 == names.size();
    const std::string key = platform::FoldLetterCase(names[i]);
    std::vector<Branch> next;
    for (const Branch& branch : branches) {
      auto holdsOwn = [&](const Listing& listing) {
        const auto group = listing.find(key);
        return group != listing.end() && std::any_of(group->second.begin(), group->second.end(),
                                                     [&](const Name& name) { return name.name == names[i]; });
      };
      const Listing* listing = &ListingOf(branch.path, fresh);
      // A name of the file's own path that the folder did not hold when it was read: the
      // folder changed since, and may hold a twin made meanwhile too.
      if (branch.own && !fresh && !holdsOwn(*listing)) listing = &ListingOf(branch.path, true);
      const auto group = listing->find(key);
      if (group == listing->end()) continue;
      for (const Name& name : group->second) {
        // Folders on the way, a file at the end (a link to a folder may stand for a folder).
        if (last != name.isFile) continue;
        next.push_back({JoinName(branch.path, name.name), branch.own && name.name == names[i]});
      }
    }
    branches = std::move(next);
  }
  const bool ownThere = std::any_of(branches.begin(), branches.end(), [](const Branch& b) { return b.own; });
  if (!ownThere) return {};
  for (const Branch& branch : branches) {
    if (!branch.own) return branch.path;
  }
  return {};
}

std::string CaseTwins::TwinOf(const std::string& path) {
  std::vector<std::string> names = SplitPath(path);
  names.push_back(FileNameOf(path));
  if (names.size() < 2) return {};  // a relative name: no folder to look in
  const std::string root = names.front() + kNativePathRules.separator;
  names.erase(names.begin());
  // Doubled separators name no folder; "." and ".." lead elsewhere than their text says.
  names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
  for (const std::string& name : names) {
    if (name == "." || name == "..") return {};
  }
  if (names.empty()) return {};
  if (Search(root, names, false).empty()) return {};
  // Read when the folders were read: the twin must be there now.
  return Search(root, names, true);
}

}  // namespace replivo
