#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace replivo {

// The list-file format of the queue file, the folder list and the lists the user saves:
// one entry per line, each followed by CR LF, written exactly as held; an empty list is an
// empty file. On reading, CR LF, a lone CR and a lone LF each end a line, a last line
// without an end is an entry, an empty line is an empty entry, and a NUL ends the text.

// Splits list-file text into entries as it arrives in pieces of any size.
class ListTextReader {
 public:
  using Sink = std::function<void(std::string_view entry)>;

  explicit ListTextReader(Sink sink) : sink_(std::move(sink)) {}
  void Feed(std::string_view text);
  // The end of the text: a last line without a line end becomes an entry.
  void Finish();

 private:
  void EndLine(std::string_view rest);

  Sink sink_;
  std::string partial_;  // a line begun in an earlier piece
  bool afterCarriageReturn_ = false;
  bool ended_ = false;  // a NUL was seen
};

std::vector<std::string> ParseListText(std::string_view text);

// The text of a list, for any range of entries that convert to std::string_view.
template <class Entries>
std::string FormatListText(const Entries& entries) {
  std::string text;
  for (const auto& entry : entries) {
    text.append(std::string_view(entry));
    text.append("\r\n");
  }
  return text;
}

// Replaces the file as one step (see ReplaceFileContents). Throws platform::FileError
// "Cannot create file "<path>". <system text>"; the file is untouched then.
void WriteListText(const std::string& path, std::string_view text);
void SaveListFile(const std::vector<std::string>& list, const std::string& path);

// Reads the file piece by piece into the reader. Throws platform::FileError
// "Cannot open file "<path>". <system text>" when it cannot be opened or read.
void ReadListFile(const std::string& path, ListTextReader& reader);

// Replace the list's contents with the file's entries, under the list's own rules.
// On failure the list is untouched.
void LoadListFile(std::vector<std::string>& list, const std::string& path);

}  // namespace replivo
