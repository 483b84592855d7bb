#include "engine/StorageFolders.h"

#include <algorithm>

namespace replivo {

const StorageFolderRecord* StorageFolders::WithMarker(const std::string& marker) const {
  if (marker.empty()) return nullptr;
  for (const StorageFolderRecord& record : records_) {
    if (record.marker == marker) return &record;
  }
  return nullptr;
}

const StorageFolderRecord* StorageFolders::LastUsedUnder(const std::string& text) const {
  const StorageFolderRecord* last = nullptr;
  for (const StorageFolderRecord& record : records_) {
    if (record.path == text && (last == nullptr || record.lastUsed > last->lastUsed)) last = &record;
  }
  return last;
}

StorageFolderFinding StorageFolders::Find(const std::string& text, const StorageFolderLook& look) const {
  const StorageFolderRecord* lastUnderText = LastUsedUnder(text);
  if (!look.isFolder) return {false, lastUnderText != nullptr ? lastUnderText->id : 0};
  if (const StorageFolderRecord* marked = WithMarker(look.marker)) return {true, marked->id};
  // A marker this index never wrote: a storage folder it has no records of.
  if (!look.marker.empty()) return {true, 0};
  if (lastUnderText == nullptr) return {true, 0};
  if (lastUnderText->marker.empty()) {
    // A record older than markers knows the folder only by its place.
    if (lastUnderText->device != look.device) return {false, lastUnderText->id};
    if (lastUnderText->inode == look.inode) return {true, lastUnderText->id};
    return {true, 0};
  }
  // The folder last used here held a marker and this one holds none: either its drive is
  // gone and nothing is mounted in its place (the folder is on its parent's file system,
  // which the drive was not), or this is another folder, such as a new drive mounted at
  // the same place, maybe under the same device and inode: it has no copies yet.
  const bool nothingMounted = look.parentDevice != 0 && look.device == look.parentDevice &&
                              lastUnderText->device != look.parentDevice;
  if (nothingMounted) return {false, lastUnderText->id};
  return {true, 0};
}

const StorageFolderRecord& StorageFolders::Use(const std::string& text, const StorageFolderLook& look,
                                               std::int64_t now, const std::function<std::string()>& makeMarker) {
  const StorageFolderFinding finding = Find(text, look);
  auto known = std::find_if(records_.begin(), records_.end(),
                            [&](const StorageFolderRecord& record) { return record.id == finding.id; });
  if (finding.id == 0 || known == records_.end()) {
    StorageFolderId next = 1;
    for (const StorageFolderRecord& record : records_) next = std::max(next, record.id + 1);
    records_.push_back({next, look.marker.empty() ? makeMarker() : look.marker, text, look.device, look.inode, now});
    return records_.back();
  }
  known->path = text;
  known->device = look.device;
  known->inode = look.inode;
  known->lastUsed = now;
  return *known;
}

std::vector<StorageFolderId> StorageFolders::Forget(std::int64_t usedSince, std::size_t keep) {
  std::sort(records_.begin(), records_.end(),
            [](const StorageFolderRecord& a, const StorageFolderRecord& b) { return a.lastUsed > b.lastUsed; });
  std::vector<StorageFolderId> forgotten;
  auto kept = std::stable_partition(records_.begin(), records_.end(),
                                    [&](const StorageFolderRecord& record) { return record.lastUsed >= usedSince; });
  if (static_cast<std::size_t>(kept - records_.begin()) > keep) kept = records_.begin() + static_cast<long>(keep);
  for (auto it = kept; it != records_.end(); ++it) forgotten.push_back(it->id);
  records_.erase(kept, records_.end());
  return forgotten;
}

}  // namespace replivo
