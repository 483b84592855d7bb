#include "platform/DriveSpace.h"

#include "platform/win/WinText.h"

namespace replivo::platform {

std::optional<DriveSpace> SpaceOfDrive(const std::string& folder) {
  // The call wants a folder, and takes a path below a mount point or a share as such.
  std::wstring path = SystemPath(folder);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  ULARGE_INTEGER availableToUser{}, total{}, totalFree{};
  if (GetDiskFreeSpaceExW(path.c_str(), &availableToUser, &total, &totalFree) == 0) return std::nullopt;
  return DriveSpace{total.QuadPart, availableToUser.QuadPart};
}

}  // namespace replivo::platform
