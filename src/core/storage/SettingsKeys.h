#pragma once

namespace replivo::keys {

// The settings file's section and keys. Users' files hold these exact names: each is kept
// here once.
inline constexpr const char* kSection = "Replivo";

// The window's placement.
inline constexpr const char* kFormVersion = "FormVersion";
inline constexpr const char* kShowCommand = "ShowCmd";
inline constexpr const char* kPlacementFlags = "Flags";
inline constexpr const char* kPixelsPerInch = "PixelsPerInch";
inline constexpr const char* kMinimizedPosition = "MinMaxPos";
inline constexpr const char* kNormalPosition = "NormPos";

// The options.
inline constexpr const char* kStartMinimized = "cbMini_Checked";
inline constexpr const char* kLogVisible = "LOG_Visible";
inline constexpr const char* kRealTime = "cbAutoClone_Checked";
inline constexpr const char* kChangedOnly = "cbCO_Checked";
inline constexpr const char* kResetMark = "cbSA_Checked";
inline constexpr const char* kStorageFolder = "StorageDir_Text";
// Earlier versions of the copies: kept or not, and for how many days at most.
inline constexpr const char* kKeepVersions = "KeepVersions";
inline constexpr const char* kVersionMaxAgeDays = "VersionMaxAgeDays";
// Files larger than this many MiB are not copied; 0 or missing: no limit.
inline constexpr const char* kSizeLimitMB = "SizeLimitMB";

// The counters.
inline constexpr const char* kQueueSize = "queue_size";
inline constexpr const char* kCloneCount = "clone_count";
inline constexpr const char* kCloneSize = "clone_size";

}  // namespace replivo::keys
