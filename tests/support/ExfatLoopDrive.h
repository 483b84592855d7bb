// An exFAT drive on a loop image, served by its FUSE daemon, for one test.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/ProcessLookup.h"

namespace replivo::testing {

// An image file formatted as exFAT, attached to a loop device and mounted through
// mount.exfat-fuse. Its daemon can be killed, as the nearest stand-in for a drive pulled out
// or a connection dropped. Unmounted as `umount -l` does and detached from its loop device
// at the latest when the test ends, whatever happens in between.
class ExfatLoopDrive {
 public:
  // "" when the drive is mounted at mountPoint, else why not (a reason to skip).
  std::string Create(const std::string& image, const std::string& mountPoint, int megabytes) {
    if (geteuid() != 0) return "a loop device needs root";
    if (!std::filesystem::exists("/dev/fuse")) return "there is no /dev/fuse";
    for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
      if (!Run(std::string("command -v ") + tool + " >/dev/null 2>&1")) return std::string(tool) + " is not installed";
    }
    if (!Run("truncate -s " + std::to_string(megabytes) + "M '" + image + "' && mkfs.exfat '" + image +
             "' >/dev/null 2>&1")) {
      return "the image could not be formatted";
    }
    const std::string deviceFile = image + ".loop";
    if (!Run("losetup -f --show '" + image + "' > '" + deviceFile + "' 2>/dev/null")) return "no loop device is free";
    std::ifstream device(deviceFile);
    std::getline(device, loopDevice_);
    if (loopDevice_.empty()) return "no loop device is free";
    if (!MountAt(mountPoint)) return "mount.exfat-fuse failed";
    return {};
  }

  bool MountAt(const std::string& mountPoint) {
    std::filesystem::create_directories(mountPoint);
    if (!Run("mount.exfat-fuse '" + loopDevice_ + "' '" + mountPoint + "' >/dev/null 2>&1")) return false;
    mountPoint_ = mountPoint;
    return true;
  }

  // The daemon serving the mount, found by its command line; -1 when none runs.
  pid_t DaemonPid() const { return ProcessWithArgument("mount.exfat-fuse", loopDevice_); }

  // The mount point then answers "Transport endpoint is not connected".
  bool KillDaemon() {
    const pid_t daemon = DaemonPid();
    return daemon > 0 && kill(daemon, SIGKILL) == 0;
  }

  void Unmount() {
    if (!mountPoint_.empty()) Run("umount -l '" + mountPoint_ + "' >/dev/null 2>&1");
    mountPoint_.clear();
  }

  ~ExfatLoopDrive() {
    Unmount();
    if (!loopDevice_.empty()) Run("losetup -d '" + loopDevice_ + "' >/dev/null 2>&1");
  }

 private:
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

  std::string loopDevice_;
  std::string mountPoint_;
};

}  // namespace replivo::testing
