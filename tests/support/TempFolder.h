#pragma once

#include <string>
#include <vector>

namespace replivo::testing {

// A real folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Writes the file, creating its missing folders.
void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Binds a listening-free Unix socket at the path and returns its descriptor: a file that is
// there but cannot be opened, even by root.
int BindSocketAt(const std::string& path);
// Names in the folder (not "." or ".."), sorted.
std::vector<std::string> NamesIn(const std::string& folder);

}  // namespace replivo::testing
