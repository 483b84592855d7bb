/*
 * Lets one process at a time hold a lock named after an executable, using an exclusive flock on a
 * file in the runtime folder or, failing that, the fallback folder. The returned object keeps the
 * lock by owning the open descriptor. The channel path comes from the same folder and upper-cased
 * name, so it lies beside the lock file.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/DataFolder.h"
#include "platform/FileSystem.h"
#include "platform/linux/UniqueFd.h"

namespace replivo::platform {
namespace {

class FlockInstanceLock : public InstanceLock {
 public:
  explicit FlockInstanceLock(UniqueFd file) : file_(std::move(file)) {}

 private:
  UniqueFd file_;
};

std::string LockFolder(const std::string& fallbackFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative path would depend on each process's working directory, and two instances could then
  // lock different files.
  if (runtime != nullptr && runtime[0] == '/' && FolderExists(runtime)) return runtime;
  return fallbackFolder;
}

std::string UpperCaseLetters(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

}  // namespace

std::unique_ptr<InstanceLock> TryLockInstance(const std::string& executableName, const std::string& fallbackFolder) {
  const std::string path = JoinPath(LockFolder(fallbackFolder), UpperCaseLetters(executableName) + ".lock");
  UniqueFd file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!file) throw FileError("Cannot open file \"" + path + "\". " + SystemErrorText(errno));
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; only that case gives
  // null.
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return nullptr;
    throw FileError("Cannot lock file \"" + path + "\". " + SystemErrorText(errno));
  }
  return std::make_unique<FlockInstanceLock>(std::move(file));
}

std::string InstanceChannelPath(const std::string& executableName, const std::string& fallbackFolder) {
  return JoinPath(LockFolder(fallbackFolder), UpperCaseLetters(executableName) + ".socket");
}

}  // namespace replivo::platform
