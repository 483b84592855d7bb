#pragma once

#include <string>

namespace replivo {

// Shown in the empty storage folder box, and kept in the settings file for an empty box,
// as it always has been.
inline constexpr const char* kStorageFolderPrompt = "Select storage directory...";
// Versions are kept this long when the settings file says nothing usable.
inline constexpr int kDefaultVersionMaxAgeDays = 365;
// The largest size limit a user can set, in MiB (1 TiB).
inline constexpr int kMostSizeLimitMB = 1024 * 1024;

// The options the user sets in the window, as the engine uses them.
struct EngineOptions {
  std::string storageFolder;
  bool resetMark = true;
  bool changedOnly = true;
  bool realTime = true;
  int sensitivity = 1;  // index into the sensitivity levels; never stored
  bool keepVersions = true;                          // a replaced copy is kept as an earlier version
  int versionMaxAgeDays = kDefaultVersionMaxAgeDays;  // versions older than this are removed
  int sizeLimitMB = 0;                                // larger files are not copied; 0: no limit
};

// The options that concern the window only, kept with the others.
struct WindowOptions {
  bool startMinimized = false;
  bool logVisible = false;
};

}  // namespace replivo
