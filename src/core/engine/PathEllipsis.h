#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/PathMapping.h"

namespace replivo {

// Shortens a path until it fits a width: the file name is kept whole; while too wide, the
// first remaining folder becomes "..." followed by a separator (one ellipsis however many
// folders it stands for); when no folder is left the root or drive goes, at last the
// ellipsis, leaving the name alone even if it is still too wide.
// /home/ann/docs/a.txt -> /.../ann/docs/a.txt -> /.../docs/a.txt -> /.../a.txt -> .../a.txt
// widthOf measures a text in the label's font.
std::string FitPathToWidth(std::string_view text, int maxWidth,
                           const std::function<int(std::string_view)>& widthOf,
                           const PathRules& rules = kNativePathRules);

}  // namespace replivo
