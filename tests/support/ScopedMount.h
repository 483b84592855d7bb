// A file system mounted for one test.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace replivo::testing {

// A file system mounted for one test; detached as `umount -l` does, at the latest when
// the test ends, so that the temporary folder can be removed.
class ScopedMount {
 public:
  // False when the machine does not let this process mount (not root, or in a container
  // that forbids it).
  bool Mount(const std::string& source, const std::string& target, const char* type, unsigned long flags,
             const std::string& options) {
    std::filesystem::create_directories(target);
    if (mount(source.c_str(), target.c_str(), type, flags, options.c_str()) != 0) {
      error_ = std::strerror(errno);
      return false;
    }
    target_ = target;
    return true;
  }
  void Detach() {
    if (!target_.empty()) umount2(target_.c_str(), MNT_DETACH);
    target_.clear();
  }
  const std::string& Error() const { return error_; }
  ~ScopedMount() { Detach(); }

 private:
  std::string target_;
  std::string error_;
};

}  // namespace replivo::testing
