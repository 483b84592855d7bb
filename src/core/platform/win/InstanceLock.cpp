#include "platform/InstanceLock.h"

#include "platform/FileSystem.h"
#include "platform/win/WinText.h"

namespace replivo::platform {
namespace {

// Held while the handle is open; the system closes it when the process ends, however it
// ends.
class MutexInstanceLock : public InstanceLock {
 public:
  explicit MutexInstanceLock(UniqueHandle mutex) : mutex_(std::move(mutex)) {}

 private:
  UniqueHandle mutex_;
};

std::string UpperCaseLetters(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

}  // namespace

// A named mutex in the session's namespace, named after the executable's file name in
// capitals: one copy per user session. Windows needs no folder for it.
std::unique_ptr<InstanceLock> TryLockInstance(const std::string& executableName, const std::string&) {
  const std::string name = UpperCaseLetters(executableName);
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, Wide(name).c_str()));
  if (!mutex) {
    // Another object of that name, or one of another user's session that cannot be opened,
    // means another copy as much as the mutex itself.
    if (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_INVALID_HANDLE) return nullptr;
    throw FileError("Cannot create the mutex \"" + name + "\". " + SystemErrorText(static_cast<int>(GetLastError())));
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
  return std::make_unique<MutexInstanceLock>(std::move(mutex));
}

// The local server's name; on Windows a named pipe of the session, which needs no folder.
std::string InstanceChannelPath(const std::string& executableName, const std::string&) {
  return UpperCaseLetters(executableName) + "-window";
}

}  // namespace replivo::platform
