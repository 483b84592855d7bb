#pragma once

namespace replivo::testing {

// The system's error numbers for failures the tests bring about, as SystemErrorText takes
// them: errno values on Linux, GetLastError codes on Windows.
extern const int kNotAFolderError;  // a file stands where a folder of the path must be
extern const int kNoSuchFileError;  // nothing of that name
extern const int kAccessDeniedError;

}  // namespace replivo::testing
