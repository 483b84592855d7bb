#pragma once

#include <string>
#include <string_view>

namespace replivo::platform {

// The form in which two paths that name the same file are equal text: the path itself on
// Linux, whose file systems tell letter case apart; the path in one letter case on Windows.
std::string PathIdentity(std::string_view path);

inline bool SamePath(std::string_view a, std::string_view b) { return PathIdentity(a) == PathIdentity(b); }

// The text in one letter case, character by character, as file systems that ignore case
// compare names: "Report.TXT" and "report.txt" fold to one text, "Straße" and "STRASSE" do
// not. Bytes that are not valid UTF-8 are kept as they are.
std::string FoldLetterCase(std::string_view text);

// True where two paths that differ only in letter case name two files (Linux); false where
// paths that collate equal with case ignored name one (Windows).
bool LetterCaseTellsPathsApart();

}  // namespace replivo::platform
