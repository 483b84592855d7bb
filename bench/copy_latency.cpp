// Real-time cloning: writes a file in a watched folder and measures until its copy exists
// in the storage folder, many times in a row, through the real window and watcher.
// Run by bench/latency.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include "WindowHarness.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_copy_latency WATCHED STORAGE DATA COUNT\n");
    return 2;
  }
  const std::string watched = argv[1];
  const std::string storage = argv[2];
  const int count = std::atoi(argv[4]);
  QApplication application(argc, argv);
  replivo::bench::WindowHarness window(argv[3], watched, storage);
  window.form.SensBox->setCurrentIndex(1);
  window.form.SetupMonitor();

  std::vector<double> latencies;
  for (int i = 0; i < count; ++i) {
    const std::string path = watched + "/note" + std::to_string(i) + ".txt";
    const auto began = std::chrono::steady_clock::now();
    std::ofstream(path) << "change " << i << "\n";
    struct stat info {};
    const bool copied = replivo::bench::WindowHarness::PumpUntil(
        [&] { return stat((storage + path).c_str(), &info) == 0 && info.st_size > 0; }, 10000);
    latencies.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    if (!copied) {
      std::fprintf(stderr, "no copy of %s within 10 s\n", path.c_str());
      return 1;
    }
  }
  std::sort(latencies.begin(), latencies.end());
  std::printf("%d writes: median %.3f s, slowest %.3f s\n", count, latencies[latencies.size() / 2], latencies.back());
  return 0;
}
