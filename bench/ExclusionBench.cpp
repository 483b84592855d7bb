// Times the exclusion rules as the program asks them: a change report's path judged whole
// (its folders on the way, then itself), an entry of a walk judged by itself, and the walk
// of a real tree with and without the rules. 50 lines are in force: the defaults and what
// users commonly add. Prints one NAME=VALUE line per measure (the medians of the rounds).
//
//   exclusion_bench TREE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/ChildPath.h"
#include "engine/DefaultExclusions.h"
#include "engine/ListedFolderExclusions.h"
#include "platform/FolderReader.h"

namespace {

using replivo::ExclusionRules;
using replivo::ListedFolderExclusions;
using Clock = std::chrono::steady_clock;

const char* const kHome = "/home/ann";

std::vector<std::string> FiftyLines() {
  replivo::platform::DisposableFolders folders{{"/home/ann/.cache"}, {"/home/ann/.local/share/Trash"}};
  std::vector<std::string> lines = replivo::DefaultExclusionLines(folders);
  const char* const added[] = {
      "node_modules/", ".git/", "__pycache__/", "*.pyc", "*.o", "*.obj", "*.class", "target/", "build/",
      "dist/", ".venv/", "*.log", "!important.log", "*.tmp", "*.bak", "*.iso", "/Downloads/*.torrent",
      "Videos/**/*.mkv", "**/.idea/", ".DS_Store", "Thumbs.db", "*.[oa]", "core.[0-9]*", "*.sw[a-p]",
      "/tmp/", ".gradle/", ".m2/repository/", "*.egg-info/", ".tox/", ".mypy_cache/", ".pytest_cache/",
      "coverage/", "docs/**/generated/", "!src/**/keep.o", "*.crash", "*.dmp"};
  for (const char* line : added) {
    if (lines.size() < 50) lines.emplace_back(line);
  }
  return lines;
}

// Plausible paths below the home folder: a few levels of common folder names, then a
// varied name with a common extension (a few of them excluded).
std::vector<std::string> PathsBelowHome(std::size_t count) {
  const char* const words[] = {"Documents", "Projects", "Photos", "Music", "src", "engine", "lib", "Archive",
                               "notes", "Reports", "2024", "backup", "Invoices", "drafts", "Thesis", "chapter",
                               "Data", "assets"};
  const char* const extensions[] = {".txt", ".c", ".h", ".jpg", ".png", ".pdf", ".docx", ".odt", ".md",
                                    ".json", ".py", ".rs", ".o", ".log", ".part", ".html", ".css", ".js"};
  std::mt19937 random(20270105);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string path;
    const std::size_t depth = 2 + random() % 5;
    for (std::size_t level = 0; level < depth; ++level) path += std::string(words[random() % 18]) + "/";
    path += "file-" + std::to_string(random() % 100000) + extensions[random() % 18];
    paths.push_back(std::move(path));
  }
  return paths;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median seconds of the rounds of the work.
double Time(int rounds, const std::function<void()>& work) {
  std::vector<double> seconds;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    work();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return Median(seconds);
}

struct WalkCount {
  std::size_t files = 0;
  std::size_t folders = 0;
};

// A scan's walk: every entry read; with rules, each one asked about and excluded folders
// not entered.
void Walk(const std::string& folder, const std::string& relative, const ListedFolderExclusions* rules,
          WalkCount& count) {
  replivo::platform::FolderReader reader(folder);
  replivo::platform::FolderEntry entry;
  while (reader.Next(entry)) {
    const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
    if (rules != nullptr && rules->DecideEntry(path, entry.isFolder).excluded) continue;
    if (entry.isFolder) {
      ++count.folders;
      Walk(replivo::ChildPath(folder, entry.name), path, rules, count);
    } else {
      ++count.files;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: exclusion_bench TREE [ROUNDS]\n");
    return 2;
  }
  const std::string tree = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  const std::vector<std::string> lines = FiftyLines();
  auto noTags = [](const std::string&) { return false; };
  const auto matchingOnly = std::make_shared<const ExclusionRules>(
      lines, replivo::PathMatching{&replivo::kNativePathRules, replivo::NativeLetterCase(), noTags});
  const auto onDisk = std::make_shared<const ExclusionRules>(lines);
  // Made again at each change of the list or of the listed folders.
  const double compile = Time(rounds, [&] {
    for (int i = 0; i < 100; ++i) ListedFolderExclusions(std::make_shared<const ExclusionRules>(lines), kHome);
  }) / 100;
  const ListedFolderExclusions homeMatching(matchingOnly, kHome);
  const ListedFolderExclusions homeOnDisk(onDisk, kHome);

  const std::vector<std::string> relative = PathsBelowHome(1000000);
  std::vector<std::string> full;
  full.reserve(relative.size());
  for (const std::string& path : relative) full.push_back(std::string(kHome) + "/" + path);

  std::size_t excluded = 0;
  auto count = [&excluded](bool isExcluded) { excluded += isExcluded ? 1 : 0; };
  // A report as the routing has it: a full path, made relative, judged whole.
  const double reports = Time(rounds, [&] {
    excluded = 0;
    for (const std::string& path : full) count(homeMatching.Decide(*homeMatching.RelativePathOf(path), false).excluded);
  });
  const std::size_t excludedReports = excluded;
  // The same with the tag looked for on the disk in each folder on the way.
  const std::vector<std::string> someFull(full.begin(), full.begin() + 100000);
  const double reportsOnDisk = Time(rounds, [&] {
    for (const std::string& path : someFull) count(homeOnDisk.Decide(*homeOnDisk.RelativePathOf(path), false).excluded);
  });
  // An entry of a walk, by itself.
  const double entries = Time(rounds, [&] {
    for (const std::string& path : relative) count(homeMatching.DecideEntry(path, false).excluded);
  });

  // The walks take turns, so that a slower moment of the machine falls on each alike.
  const ListedFolderExclusions treeRules(onDisk, tree);
  const ListedFolderExclusions treeMatching(matchingOnly, tree);
  WalkCount walked;
  WalkCount walkedWithRules;
  std::vector<double> plain;
  std::vector<double> withRules;
  std::vector<double> withMatching;
  for (int round = 0; round < rounds; ++round) {
    plain.push_back(Time(1, [&] {
      walked = {};
      Walk(tree, "", nullptr, walked);
    }));
    withRules.push_back(Time(1, [&] {
      walkedWithRules = {};
      Walk(tree, "", &treeRules, walkedWithRules);
    }));
    withMatching.push_back(Time(1, [&] {
      WalkCount ignored;
      Walk(tree, "", &treeMatching, ignored);
    }));
  }
  const double walkPlain = Median(plain);
  const double walkRules = Median(withRules);
  const double walkMatching = Median(withMatching);

  std::printf("lines=%zu rounds=%d paths=%zu excluded_paths=%zu compile_us=%.0f\n", lines.size(), rounds, full.size(),
              excludedReports, compile * 1e6);
  std::printf("reports_per_second=%.0f ns_per_report=%.0f\n", full.size() / reports, reports * 1e9 / full.size());
  std::printf("reports_per_second_tags_on_disk=%.0f ns_per_report_tags_on_disk=%.0f\n", someFull.size() / reportsOnDisk,
              reportsOnDisk * 1e9 / someFull.size());
  std::printf("entries_per_second=%.0f ns_per_entry=%.0f\n", relative.size() / entries, entries * 1e9 / relative.size());
  std::printf("walk_files=%zu walk_folders=%zu walk_seconds=%.3f walk_with_rules_seconds=%.3f added_ms=%.1f "
              "added_ms_without_tags=%.1f\n",
              walked.files, walked.folders, walkPlain, walkRules, (walkRules - walkPlain) * 1e3,
              (walkMatching - walkPlain) * 1e3);
  return walkedWithRules.files == walked.files ? 0 : 1;
}
