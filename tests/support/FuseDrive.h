// A FUSE drive on a loop device over an image file, for tests that need a file system
// other than the one the temporary folder is on.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace replivo::testing {

// An exFAT drive (a file system that ignores letter case) made in an image file and
// mounted through FUSE; unmounted and its loop device detached at the latest when the
// object goes, whatever the test did.
class ExfatDrive {
 public:
  // Makes and mounts the drive at mountPoint, its image beside it. "" when mounted, else
  // why not, for the test to skip with.
  std::string Mount(const std::string& image, const std::string& mountPoint, const std::string& size = "16M") {
    if (geteuid() != 0) return "needs root, for a loop device";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "needs /dev/fuse";
    for (const char* tool : {"/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse", "/usr/sbin/losetup"}) {
      if (access(tool, X_OK) != 0) return std::string("needs ") + tool + " (packages exfatprogs, exfat-fuse, mount)";
    }
    std::filesystem::create_directories(mountPoint);
    if (Run({"truncate", "-s", size, image}) != 0) return "cannot make the image " + image;
    if (Run({"mkfs.exfat", image}) != 0) return "mkfs.exfat failed on " + image;
    loopDevice_ = Output({"losetup", "-f", "--show", image});
    if (loopDevice_.empty()) return "no loop device is free";
    if (Run({"mount.exfat-fuse", loopDevice_, mountPoint}) != 0) return "mount.exfat-fuse failed on " + loopDevice_;
    mountPoint_ = mountPoint;
    return {};
  }
  ~ExfatDrive() {
    if (!mountPoint_.empty() && Run({"umount", mountPoint_}) != 0) Run({"umount", "-l", mountPoint_});
    if (!loopDevice_.empty()) Run({"losetup", "-d", loopDevice_});
  }

 private:
  // The command's exit code; its output goes nowhere.
  static int Run(const std::vector<std::string>& command) { return Spawn(command, nullptr); }
  // The command's first line of output; "" when it failed.
  static std::string Output(const std::vector<std::string>& command) {
    std::string output;
    if (Spawn(command, &output) != 0) return {};
    return output.substr(0, output.find('\n'));
  }
  static int Spawn(const std::vector<std::string>& command, std::string* output) {
    // Made before the fork: a copy of a threaded process may not allocate.
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipeFds[1], 1);
      dup2(pipeFds[1], 2);
      close(pipeFds[0]);
      close(pipeFds[1]);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(pipeFds[1]);
    char buffer[512];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
      if (output != nullptr) output->append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string loopDevice_;
  std::string mountPoint_;
};

}  // namespace replivo::testing
