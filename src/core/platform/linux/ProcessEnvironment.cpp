/*
 * Turns termination signals into readable bytes on a pipe, and answers small questions about the
 * process, its display and its limits. The first successful TerminationRequestDescriptor call
 * makes the pipe and sets the handler; later calls return the same read end.
 * ClearTerminationRequests empties the pipe, so that it no longer reads as ready.
 */
#include "platform/ProcessEnvironment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace replivo::platform {
namespace {

int terminationPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  // The handler may run between a failed call and the check of its errno, so its own write must
  // not change the value.
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(terminationPipe[1], &byte, 1);
  errno = savedErrno;
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool HasDisplay() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }

void LowerCurrentThreadPriority() {
  // On Linux a thread's nice value is its own; 10 is the usual "background" level.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

int TerminationRequestDescriptor() {
  if (terminationPipe[0] >= 0) return terminationPipe[0];
  // Non-blocking at both ends: a full pipe cannot hang the handler, and the draining loop ends
  // once the pipe is empty.
  if (pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  return terminationPipe[0];
}

void ClearTerminationRequests() {
  char buffer[64];
  while (read(terminationPipe[0], buffer, sizeof buffer) > 0) {
  }
}

std::string ExecutableFileName() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "replivo";
  // readlink adds no terminator, so the returned length bounds the string.
  const std::string full(path, static_cast<std::size_t>(length));
  return full.substr(full.find_last_of('/') + 1);
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace replivo::platform
