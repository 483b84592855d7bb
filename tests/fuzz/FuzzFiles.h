// A private folder for the files a fuzz target writes, made once per process and removed
// at its end, so that each input is also read through a real file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace replivo::fuzz {

class ScratchFolder {
 public:
  // In memory where the system has such a folder: every replaced file is flushed, which
  // costs a disk write per input elsewhere.
  ScratchFolder() {
    std::error_code noMemoryFolder;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", noMemoryFolder)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "replivo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("replivo fuzz: cannot create a scratch folder");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Aborts with the message, which libFuzzer then keeps as a crash with its input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "replivo fuzz: %s\n", what);
  std::abort();
}

inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

}  // namespace replivo::fuzz
