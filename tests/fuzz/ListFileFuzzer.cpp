// Arbitrary bytes read as a list file (queue, folder list, saved lists). Whatever the
// bytes, the reader reads the same entries however the text is cut into pieces, and what
// it reads, written back and read again, gives the same list: in memory, through a real
// file, and into the queue under its own order and duplicate rules.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.h"
#include "engine/FileQueue.h"
#include "engine/QueueFile.h"
#include "platform/FileSystem.h"

using replivo::fuzz::Check;

namespace {

std::vector<std::string> ReadInPieces(std::string_view text, std::size_t pieceSize) {
  std::vector<std::string> entries;
  replivo::ListTextReader reader([&](std::string_view entry) { entries.emplace_back(entry); });
  for (std::size_t at = 0; at < text.size(); at += pieceSize) reader.Feed(text.substr(at, pieceSize));
  reader.Finish();
  return entries;
}

void CheckQueue(const replivo::FileQueue& loaded, const std::vector<std::string>& entries) {
  const std::set<std::string> distinct(entries.begin(), entries.end());
  const std::vector<std::string> paths = loaded.Paths();
  Check(std::set<std::string>(paths.begin(), paths.end()) == distinct && paths.size() == distinct.size(),
        "the loaded queue does not hold each distinct entry exactly once");

  // Added one by one, the entries take the same order as a loaded batch.
  static replivo::FileQueue added("");
  added.Clear();
  for (const std::string& entry : entries) added.Add(entry);
  Check(added.Paths() == paths, "adding the entries one by one gives another order than loading them");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const replivo::fuzz::ScratchFolder scratch;
  static const std::string file = scratch / "list.dat";
  static const std::string rewritten = scratch / "rewritten.dat";
  static replivo::FileQueue queue("");

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> entries = replivo::ParseListText(text);
  for (const std::string& entry : entries) {
    Check(entry.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
          "an entry holds a line end or a NUL");
  }
  const std::size_t pieceSize = size == 0 ? 1 : 1 + data[size - 1] % 17;
  Check(ReadInPieces(text, pieceSize) == entries, "reading in pieces gives other entries");
  Check(replivo::ParseListText(replivo::FormatListText(entries)) == entries,
        "written and read again, the list changed");

  replivo::platform::ReplaceFileContents(file, text);
  std::vector<std::string> loaded = {"entry from before"};
  replivo::LoadListFile(loaded, file);
  Check(loaded == entries, "the file reads other entries than its text");
  replivo::SaveListFile(loaded, rewritten);
  std::vector<std::string> reloaded;
  replivo::LoadListFile(reloaded, rewritten);
  Check(reloaded == entries, "saved and loaded again, the list changed");

  replivo::LoadListFile(queue, file);
  CheckQueue(queue, entries);
  replivo::WriteListText(rewritten, replivo::FormatListText(queue));
  const std::vector<std::string> queued = queue.Paths();
  replivo::LoadListFile(queue, rewritten);
  Check(queue.Paths() == queued, "the saved queue loads as another queue");
  return 0;
}
