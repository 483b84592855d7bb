// "Scan folders" over a tree, from the click to "Folder scan complete", through the real
// window's handlers. With --marked-tree every file is first recorded as copied, so a scan
// with "Clone changed files only" finds nothing to queue. Run by bench/scan.sh.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "WindowHarness.h"
#include "engine/CloneIndex.h"
#include "platform/DataFolder.h"
#include "platform/FolderReader.h"

namespace {

void RecordEveryFile(replivo::CloneIndex& index, const std::string& folder) {
  replivo::platform::FolderEntry entry;
  for (replivo::platform::FolderReader reader(folder); reader.Next(entry);) {
    const std::string path = folder + "/" + entry.name;
    if (entry.isFile) index.ClearMark(path, entry.stamp);
    if (entry.isFolder) RecordEveryFile(index, path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_scan_folders TREE STORAGE DATA [--marked-tree]\n");
    return 2;
  }
  const bool markedTree = argc > 4 && std::strcmp(argv[4], "--marked-tree") == 0;
  if (markedTree) {
    replivo::CloneIndex index(replivo::platform::JoinPath(argv[3], "clone-index.db"), [](const std::string&) {});
    RecordEveryFile(index, argv[1]);
  }
  QApplication application(argc, argv);
  replivo::bench::WindowHarness window(argv[3], argv[1], argv[2]);
  window.form.cbAutoClone->setChecked(false);
  window.form.cbCO->setChecked(markedTree);

  const auto began = std::chrono::steady_clock::now();
  window.form.btScanFolderClick();
  const bool done = replivo::bench::WindowHarness::PumpUntil(
      [&] { return window.form.LogText().endsWith("Folder scan complete"); }, 600000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("%.3f s, %zu files queued\n", seconds, window.form.State().FileQueue->Count());
  return done ? 0 : 1;
}
