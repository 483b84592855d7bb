#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace replivo {

// Finds the sources that a storage drive ignoring letter case would hold as one file:
// "w/Report.txt" beside "w/report.txt", or "w/Docs/x.txt" beside "w/docs/x.txt". It looks on
// the source side, through the folders of the whole path, and reads each folder once:
// a run of many files costs one read per folder, not one per file. A folder is read again
// only when it seems to have changed since (a name of the path is missing from it, or a
// twin seems to be there: a twin must exist now, not when the folder was read). One per
// clone run; not for use from two threads.
class CaseTwins {
 public:
  struct Name {
    std::string name;
    bool isFile = false;  // a file, or a link to one: what a copy is made of
  };
  // The names in a folder; none when it cannot be read.
  using ListFolder = std::function<std::vector<Name>(const std::string& folder)>;

  // Reads the folders from the file system.
  CaseTwins();
  explicit CaseTwins(ListFolder listFolder);

  // Another file, there now, whose path differs from this one's only in the letter case of
  // its names; "" when there is none, or when the file itself is not there.
  std::string TwinOf(const std::string& path);

 private:
  // A folder's names, grouped by their text in one letter case.
  using Listing = std::unordered_map<std::string, std::vector<Name>>;

  // The first twin found; "" for none. fresh: every folder is read anew.
  std::string Search(const std::string& root, const std::vector<std::string>& names, bool fresh);
  const Listing& ListingOf(const std::string& folder, bool fresh);

  ListFolder listFolder_;
  std::unordered_map<std::string, Listing> listings_;
};

}  // namespace replivo
