#pragma once
// Earlier versions of a file live in the storage folder under one hidden folder that
// mirrors the copies' paths:
//
//   <storage folder>/.replivo-versions/<the copy's folders>/<file name>/<version name>
//
// so the mirror stays a plain mirror. Below the versions folder, a regular file is always
// a version of the file its folder is named after, and a folder is either such a file's
// folder or a folder of the mirror: a source file whose own name looks like a version's
// name has its versions in a folder of that name, never beside other versions.
//
// A version's name is the time its content was made (the copy's modification time) in
// UTC, to the millisecond, with the file's extension so that it opens in the program that
// made it: "2026-12-16T13-10-00.250Z.docx". Names sort by time and hold no ':', which
// exFAT, NTFS and FAT refuse. Two versions of one millisecond are told apart by " (2)",
// " (3)" and so on before the extension.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace replivo::platform {

inline constexpr std::string_view kVersionsFolderName = ".replivo-versions";

// The name of a version made at modifiedNs (nanoseconds since 1970, UTC) of the file
// named fileName; duplicate 1 for the first of its millisecond, 2 or more for the others.
std::string VersionFileName(std::int64_t modifiedNs, std::string_view fileName, int duplicate = 1);

struct VersionName {
  std::int64_t modifiedNs = 0;  // to the millisecond
  int duplicate = 1;
};
// The time a version's name holds; nothing for a name that is not a version's.
std::optional<VersionName> ParseVersionFileName(std::string_view name);

// The extension a version name keeps: the file name's text from its last '.', when that
// dot is not the first character and what follows is a short plain extension; "" otherwise.
std::string_view KeptExtension(std::string_view fileName);

}  // namespace replivo::platform
