#include "platform/linux/InotifyLimits.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace replivo::platform {

namespace {

struct LimitFiles {
  const char* systemKey;
  const char* systemFile;
  const char* namespaceKey;
  const char* namespaceFile;
};

LimitFiles FilesOf(InotifyLimitKind kind) {
  if (kind == InotifyLimitKind::Watches) {
    return {"fs.inotify.max_user_watches", "/sys/fs/inotify/max_user_watches", "user.max_inotify_watches",
            "/sys/user/max_inotify_watches"};
  }
  return {"fs.inotify.max_user_instances", "/sys/fs/inotify/max_user_instances", "user.max_inotify_instances",
          "/sys/user/max_inotify_instances"};
}

std::optional<std::uint64_t> ReadFigure(const std::string& path) {
  std::ifstream file(path);
  std::uint64_t value = 0;
  if (!(file >> value)) return std::nullopt;
  return value;
}

std::string Shown(const std::optional<std::uint64_t>& value) { return value ? std::to_string(*value) : "unknown"; }

}  // namespace

InotifyLimit InotifyLimitInForce(InotifyLimitKind kind, const std::string& procFolder) {
  const LimitFiles files = FilesOf(kind);
  const std::optional<std::uint64_t> system = ReadFigure(procFolder + files.systemFile);
  const std::optional<std::uint64_t> inNamespace = ReadFigure(procFolder + files.namespaceFile);
  // Outside any namespace of its own the two files show the same figure; inside one, each
  // watch counts against both, so the lower is the one met.
  if (inNamespace && system && *inNamespace < *system) {
    return {files.namespaceKey, inNamespace, true, files.systemKey, system};
  }
  // Without the system's figure, the namespace's is the one known to hold.
  if (inNamespace && !system) return {files.namespaceKey, inNamespace, false, {}, {}};
  return {files.systemKey, system, false, {}, {}};
}

std::string LimitReachedText(const InotifyLimit& limit) {
  std::string text = "limit " + limit.key + " (" + Shown(limit.value) + ")";
  if (limit.ofNamespace) {
    text += " of this user namespace, below the system's " + limit.systemKey + " (" + Shown(limit.systemValue) + "),";
  }
  text += " is reached. To raise it: sysctl " + limit.key + "=<n>";
  if (limit.ofNamespace) text += " as root of the namespace";
  return text + "; to keep it, the line " + limit.key + "=<n> in a file in /etc/sysctl.d/";
}

bool IsWatcherLimit(int error) {
  if (error != EMFILE) return false;
  // With the process's table of open files full, nothing else opens either.
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) return false;
  close(probe);
  return true;
}

}  // namespace replivo::platform
