// A folder served by an sshd of the test's own and mounted through sshfs, for one test.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "support/ProcessLookup.h"

extern char** environ;

namespace replivo::testing {

// An sshd on a free port of 127.0.0.1, with its configuration, host key and the user's
// key in the scratch folder, serving the remote folder to an sshfs mount. Killing the sshfs
// process drops the connection as a network that goes away does. Unmounted as `umount -l`
// does and the sshd ended at the latest when the test ends.
class SshfsDrive {
 public:
  // "" when the remote folder is mounted at mountPoint, else why not (a reason to skip).
  std::string Create(const std::string& scratch, const std::string& remote, const std::string& mountPoint) {
    if (geteuid() != 0) return "the sshd of the test logs in as root";
    if (!std::filesystem::exists("/dev/fuse")) return "there is no /dev/fuse";
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/ssh-keygen", "/usr/bin/sshfs"}) {
      if (!std::filesystem::exists(tool)) return std::string(tool) + " is not installed";
    }
    std::filesystem::create_directories(scratch);
    std::filesystem::create_directories(remote);
    std::filesystem::create_directories("/run/sshd");  // its privilege separation folder
    scratch_ = scratch;
    remote_ = remote;
    if (!Run("ssh-keygen -q -t ed25519 -N '' -f '" + scratch + "/host-key' && ssh-keygen -q -t ed25519 -N '' -f '" +
             scratch + "/user-key' && cp '" + scratch + "/user-key.pub' '" + scratch + "/authorized-keys'")) {
      return "ssh-keygen failed";
    }
    port_ = FreePort();
    std::ofstream config(scratch + "/sshd-config");
    config << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << scratch << "/host-key\n"
           << "AuthorizedKeysFile " << scratch << "/authorized-keys\nPidFile none\n"
           << "PermitRootLogin prohibit-password\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
           << "StrictModes no\nUsePAM no\nSubsystem sftp internal-sftp\n";
    config.close();
    const std::string configPath = scratch + "/sshd-config";
    const std::string logPath = scratch + "/sshd.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* argv[] = {"/usr/sbin/sshd", "-D", "-e", "-f", configPath.c_str(), nullptr};
    const int spawned = posix_spawn(&sshd_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return "sshd could not be started";
    if (!Listening()) return "sshd did not start listening";
    mountPoint_ = mountPoint;
    if (!Mount()) return "sshfs could not mount the remote folder";
    return {};
  }

  // The sshfs process serving the mount, found by its command line; -1 when none runs.
  pid_t SshfsPid() const { return ProcessWithArgument("sshfs", mountPoint_); }

  // The mount point then answers "Transport endpoint is not connected".
  bool KillConnection() {
    const pid_t sshfs = SshfsPid();
    return sshfs > 0 && kill(sshfs, SIGKILL) == 0;
  }

  bool Mount() {
    std::filesystem::create_directories(mountPoint_);
    mounted_ = Run("sshfs -p " + std::to_string(port_) + " -o IdentityFile='" + scratch_ +
                   "/user-key',StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes root@127.0.0.1:'" +
                   remote_ + "' '" + mountPoint_ + "' >/dev/null 2>&1");
    return mounted_;
  }

  void Unmount() {
    if (mounted_) Run("umount -l '" + mountPoint_ + "' >/dev/null 2>&1");
    mounted_ = false;
  }

  ~SshfsDrive() {
    Unmount();
    if (sshd_ > 0) {
      kill(sshd_, SIGTERM);
      waitpid(sshd_, nullptr, 0);
    }
  }

 private:
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

  static int FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
  }

  bool Listening() const {
    for (int tries = 0; tries < 500; ++tries) {
      const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(probe);
      if (connected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string scratch_;
  std::string remote_;
  std::string mountPoint_;
  int port_ = 0;
  pid_t sshd_ = -1;
  bool mounted_ = false;
};

}  // namespace replivo::testing
