// The change watcher under load. Run by bench/watch.sh beside `find TREE -type d`.
//
//   bench_watch make-tree DIR FOLDERS FILES   builds a tree of that many folders and files
//   bench_watch run DIR COUNT                 activates a watcher on DIR (timed), then makes
//                                             COUNT files as fast as it can and counts the
//                                             reports that arrive
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ShellNotify.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

void MakeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
}

// Twenty top folders share the folders evenly; every folder gets its share of the files.
int MakeTree(const std::string& top, int folders, int files) {
  const int tops = 20;
  std::vector<std::string> made;
  for (int t = 0; t < tops && static_cast<int>(made.size()) < folders; ++t) {
    made.push_back(top + "/d" + std::to_string(t));
  }
  for (int n = 0; static_cast<int>(made.size()) < folders; ++n) {
    made.push_back(made[n % tops] + "/s" + std::to_string(n / tops));
  }
  for (const std::string& folder : made) std::filesystem::create_directories(folder);
  for (int n = 0; n < files; ++n) {
    MakeFile(made[n % made.size()] + "/f" + std::to_string(n) + ".txt");
  }
  return 0;
}

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long total = 0, resident = 0;
  statm >> total >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The kernel's slab memory, system-wide: a watch lives there, as an inotify mark.
long KernelSlabBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  long kib = 0;
  std::string unit;
  while (meminfo >> name >> kib) {
    std::getline(meminfo, unit);
    if (name == "Slab:") return kib * 1024;
  }
  return -1;
}

long CountFolders(const std::string& top) {
  long count = 1;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    if (entry.is_directory() && !entry.is_symlink()) ++count;
  }
  return count;
}

struct Burst {
  std::string folder;
  int count = 0;
  int created = 0;  // reports of files of the burst
  bool overflow = false;
  bool rescanAsked = false;  // neUpdateDir for the watched folder after the overflow
  Clock::time_point lastReport;
  std::atomic<bool> made{false};
  Clock::time_point lastMade;

  bool Settled() const { return created == count || (made && overflow && rescanAsked); }
};

int Run(const std::string& top, int count) {
  const long folders = CountFolders(top);
  Burst burst;
  burst.folder = top + "/burst-" + std::to_string(getpid());
  burst.count = count;
  std::filesystem::create_directory(burst.folder);

  replivo::TShellNotify notify;
  // The events the program asks for at its default sensitivity.
  notify.SetNotifyEvents({replivo::neAttributes, replivo::neCreate, replivo::neRenameItem,
                          replivo::neUpdateItem});
  notify.PathList() = {top};
  notify.SetOnNotify([&](replivo::TShellNotify*, replivo::TShellNotifyEvent kind,
                         const std::string& path1, const std::string&) {
    if (kind == replivo::neCreate && path1.starts_with(burst.folder + "/")) {
      ++burst.created;
      burst.lastReport = Clock::now();
    }
    if (kind == replivo::neUpdateDir && burst.overflow) burst.rescanAsked = true;
  });
  notify.SetOnOverflow([&](replivo::TShellNotify*) { burst.overflow = true; });

  const long residentBefore = ResidentBytes();
  const long kernelBefore = KernelSlabBytes();
  const auto activationStart = Clock::now();
  notify.SetActive(true);
  const double activation = Seconds(Clock::now() - activationStart);
  const long residentAfter = ResidentBytes();
  const long kernelAfter = KernelSlabBytes();

  std::thread maker([&] {
    for (int n = 0; n < count; ++n) MakeFile(burst.folder + "/b" + std::to_string(n));
    burst.lastMade = Clock::now();
    burst.made = true;
  });
  // The event loop sleeps between deliveries, as the program's does; the timer only ends it.
  const auto giveUp = Clock::now() + std::chrono::seconds(60);
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (burst.Settled() || Clock::now() > giveUp) loop.quit();
  });
  check.start(5);
  loop.exec();
  maker.join();
  notify.SetActive(false);
  std::filesystem::remove_all(burst.folder);

  std::printf("folders %ld\n", folders);
  std::printf("activation %.3f s\n", activation);
  std::printf("reports %d of %d\n", burst.created, count);
  std::printf("overflow %s, rescan asked %s\n", burst.overflow ? "yes" : "no",
              burst.rescanAsked ? "yes" : "no");
  // The last report may come a moment before the maker thread notes its end.
  const double latency = std::max(0.0, Seconds(burst.lastReport - burst.lastMade) * 1000);
  std::printf("last report %.2f ms after the last creation\n", latency);
  std::printf("memory per folder: process %.0f bytes", double(residentAfter - residentBefore) / folders);
  if (kernelBefore >= 0) {
    std::printf(", kernel slab about %.0f bytes", double(kernelAfter - kernelBefore) / folders);
  }
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "make-tree") {
      return MakeTree(args[1], std::stoi(args[2]), std::stoi(args[3]));
    }
    if (args.size() == 3 && args[0] == "run") return Run(args[1], std::stoi(args[2]));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  std::fprintf(stderr, "usage: bench_watch make-tree DIR FOLDERS FILES | run DIR COUNT\n");
  return 2;
}
