#pragma once
// The names of the temporary files a data file is written to before it replaces the old
// version, "<file name>.tmp-<process>-<count>": one per writer, so that two writers of
// one file never rename each other's away, and recognisable, so that those a kill left
// behind can be found and removed.
#include <cstdint>
#include <string>
#include <string_view>

namespace replivo::platform {

// What stands between the file's name and the writer's numbers.
inline constexpr std::string_view kTemporaryMark = ".tmp-";

std::string TemporaryNameBeside(const std::string& path, std::uint64_t processId);
bool IsTemporaryNameOf(std::string_view name, std::string_view fileName);

// The numbers of the backup copies' temporary files (see PartialCopyName): one sequence
// for the whole process. Take gives the next and moves on; Next only tells it.
std::uint64_t TakePartialCopyNumber();
std::uint64_t NextPartialCopyNumber();

}  // namespace replivo::platform
