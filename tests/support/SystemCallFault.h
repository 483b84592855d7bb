// Makes chosen system calls fail, as a drive whose connection died makes them fail, without
// a drive: a seccomp filter answers them with an error number instead of running them.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace replivo::testing {

struct SystemCallFault {
  long call;                   // the system call's number, such as SYS_renameat
  int error;                   // the error number it fails with
  int flagsArgument = -1;      // when set, only calls with one of flagMask's bits in that argument fail
  std::uint32_t flagMask = 0;
};

#if defined(__x86_64__)
inline constexpr std::uint32_t kThisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr std::uint32_t kThisArchitecture = AUDIT_ARCH_AARCH64;
#else
inline constexpr std::uint32_t kThisArchitecture = 0;
#endif

// Installs the faults for the rest of this process's life (they cannot be taken back, so
// only in a child, such as a death test's). False where the machine does not offer it.
inline bool FailSystemCalls(const std::vector<SystemCallFault>& faults) {
  if (kThisArchitecture == 0) return false;
  auto load = [](std::size_t offset) {
    return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset));
  };
  auto answer = [](std::uint32_t value) { return sock_filter BPF_STMT(BPF_RET | BPF_K, value); };
  const sock_filter allow = answer(SECCOMP_RET_ALLOW);
  std::vector<sock_filter> program = {
      load(offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kThisArchitecture, 1, 0),
      allow,
  };
  for (const SystemCallFault& fault : faults) {
    const sock_filter fail = answer(SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(fault.error) & SECCOMP_RET_DATA));
    program.push_back(load(offsetof(seccomp_data, nr)));
    if (fault.flagsArgument < 0) {
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(fault.call), 0, 1));
      program.push_back(fail);
      continue;
    }
    // The low half of the argument, on a little-endian machine.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(fault.call), 0, 3));
    const std::size_t argument = static_cast<std::size_t>(fault.flagsArgument);
    program.push_back(load(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * argument));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, fault.flagMask, 0, 1));
    program.push_back(fail);
  }
  program.push_back(allow);
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

}  // namespace replivo::testing
