#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace replivo::platform {

// The two limits that inotify puts on each user: watches (one per watched folder) and
// watchers (inotify instances).
enum class InotifyLimitKind { Watches, Instances };

// A limit as it is in force for this process. The system's figure (fs.inotify.*) is the
// whole machine's; a user namespace (a container, say) may have a lower one of its own
// (user.max_inotify_*), and then that one is reached first.
struct InotifyLimit {
  std::string key;                     // the sysctl key that sets it
  std::optional<std::uint64_t> value;  // nothing when it could not be read
  // The namespace's own limit is in force, below the system's.
  bool ofNamespace = false;
  std::string systemKey;  // the system's, named beside a namespace's
  std::optional<std::uint64_t> systemValue;

  bool operator==(const InotifyLimit&) const = default;
};

// Reads both figures below procFolder (the system's /proc, or a test's copy of its
// files) and gives the one in force.
InotifyLimit InotifyLimitInForce(InotifyLimitKind kind, const std::string& procFolder = "/proc");

// "limit fs.inotify.max_user_watches (8192) is reached. To raise it: ..." with the
// command that raises it and where to keep the setting; the caller puts the article.
std::string LimitReachedText(const InotifyLimit& limit);

// Whether a failure to make a watcher was inotify's limit on watchers rather than this
// process's own limit on open files, which the system reports with the same error.
bool IsWatcherLimit(int error);

}  // namespace replivo::platform
