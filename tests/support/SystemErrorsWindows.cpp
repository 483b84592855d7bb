#include <windows.h>

#include "support/SystemErrors.h"

namespace replivo::testing {

// Windows tells a file in the place of a folder as a path that is not there.
const int kNotAFolderError = ERROR_PATH_NOT_FOUND;
const int kNoSuchFileError = ERROR_FILE_NOT_FOUND;
const int kAccessDeniedError = ERROR_ACCESS_DENIED;

}  // namespace replivo::testing
