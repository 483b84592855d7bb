#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/FolderExclusions.h"

namespace replivo {

// A path the user asks about: would it be backed up, and what decides?
struct BackupQuestion {
  std::string path;  // as typed or chosen: a full path, with the platform's separators
  bool isFolder = false;
  std::vector<std::string> watchedFolders;  // the folder list
  std::string storageFolder;                // "" while none is chosen
};

struct BackupAnswer {
  std::string text;
  // The index in the list of the line that decides; none when no line speaks of the path.
  std::optional<std::size_t> line = std::nullopt;
};

// The answer in the words the exclusions dialog shows, the deciding line by its number in
// the list (from 1) and its text:
//   Backed up
//   Backed up: taken back in by line 7 "!keep.part"
//   Not backed up: excluded by line 5 "*.part"
//   Not backed up: the folder /home/ann/build is excluded by line 3 "build/"
//   Not backed up: not in a watched folder
//   Not backed up: inside the storage folder
// "" for an empty path, and a request for a full path for one that is not.
BackupAnswer AnswerBackupQuestion(const FolderExclusions& exclusions, const BackupQuestion& question);

}  // namespace replivo
