#pragma once
// What the exclusions dialog says about the stored copies of excluded paths: pure functions
// of the counts, so that every wording can be tried in a table without a window.

#include <QString>

#include <cstdint>

#include "engine/ExcludedCopies.h"

namespace replivo::ui {

// "Remove the 1,234 stored copies (5.60 Mb) of excluded files and their earlier versions
// from the storage folder?", and what that means for a restore.
QString RemoveExcludedCopiesQuestion(std::int64_t files, std::int64_t bytes);

// What a removal did, as the dialog's status line and the activity log say it.
QString ExcludedCopiesRemovedText(const ExcludedCopiesRemoval& removal);

}  // namespace replivo::ui
