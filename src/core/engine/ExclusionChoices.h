#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace replivo {

// The lines offered to exclude a path the user picked (in the queue viewer, the restore
// window): first the line for that one path, then wider ones the user may pick instead or
// edit the line into:
//   a file    /home/ann/Downloads/film.mkv.part  ->  /home/ann/Downloads/film.mkv.part
//                                                    *.part
//                                                    film.mkv.part      (that name anywhere)
//   a folder  /home/ann/proj/node_modules        ->  /home/ann/proj/node_modules/
//                                                    node_modules/      (that name anywhere)
std::vector<std::string> ExclusionChoicesFor(std::string_view path, bool isFolder);

// The line for a name wherever it is: the characters the syntax reads are escaped, so that
// it names that name alone.
std::string NameLine(std::string_view name);

}  // namespace replivo
