#pragma once

#include <poll.h>

#include "platform/linux/UniqueFd.h"

namespace replivo::platform {

// Tells when anything is mounted or unmounted where this process sees it: the kernel
// marks /proc/self/mountinfo with POLLPRI at every change of the mount table, so a poll
// learns of a drive plugged in or taken away at once, and costs nothing meanwhile.
class MountChanges {
 public:
  // Without /proc nothing is told, and the owner is to look from time to time instead.
  MountChanges();

  bool Told() const { return static_cast<bool>(mountinfo_); }
  // For poll's set; when nothing is told its descriptor is negative, which poll passes over.
  pollfd PollEntry() const { return {mountinfo_.get(), POLLPRI, 0}; }
  // Whether poll's answer for that entry tells of a change; poll takes the change as seen.
  static bool Changed(const pollfd& answer) { return (answer.revents & (POLLPRI | POLLERR)) != 0; }

 private:
  UniqueFd mountinfo_;
};

}  // namespace replivo::platform
