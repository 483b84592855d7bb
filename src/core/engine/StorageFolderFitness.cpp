#include "engine/StorageFolderFitness.h"

#include "engine/PathMapping.h"
#include "platform/FileSystem.h"
#include "platform/FolderReader.h"

namespace replivo {
namespace {

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && kNativePathRules.folderSeparators.find(path.back()) != std::string::npos) path.pop_back();
  return path;
}

// True when the folder's place in the storage folder, where the copies of its files go, is
// the folder itself.
bool MapsOntoItself(const std::string& storageFolder, const std::string& folder) {
  const std::optional<platform::FolderIdentity> identity = platform::IdentityOfFolder(folder);
  if (!identity) return false;
  std::string fileInIt = WithoutTrailingSeparators(folder);
  if (kNativePathRules.folderSeparators.find(fileInIt.back()) == std::string::npos) fileInIt += kNativePathRules.separator;
  fileInIt += "file";
  const StorageMapping mapping = MapToStorage(storageFolder, fileInIt);
  if (mapping.refused) return false;
  return platform::IdentityOfFolder(mapping.folderText) == identity;
}

}  // namespace

std::string WhyCopiesWouldReplaceSources(const std::string& storageFolder, const std::vector<std::string>& listedFolders) {
  if (!platform::IsAbsolutePath(storageFolder)) return {};
  // The storage folder's own place in itself is itself only where it is the root folder,
  // under any name.
  bool leadsBack = MapsOntoItself(storageFolder, storageFolder);
  for (const std::string& folder : listedFolders) {
    if (leadsBack) break;
    leadsBack = platform::IsAbsolutePath(folder) && MapsOntoItself(storageFolder, folder);
  }
  if (!leadsBack) return {};
  return "Storage folder not usable, each copy would replace the file it copies: " + storageFolder;
}

std::vector<std::string> ListedFoldersInsideStorage(const std::string& storageFolder,
                                                    const std::vector<std::string>& listedFolders) {
  std::vector<std::string> inside;
  if (!platform::IsAbsolutePath(storageFolder)) return inside;
  for (const std::string& folder : listedFolders) {
    if (IsInsideFolder(folder, storageFolder)) inside.push_back(folder);
  }
  return inside;
}

}  // namespace replivo
