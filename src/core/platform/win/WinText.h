#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace replivo::platform {

// The interface speaks UTF-8; the system's wide calls speak UTF-16. Bytes that are not
// valid UTF-8 become U+FFFD: such a name cannot exist on a Windows file system anyway.
std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);

// The path in the form the wide calls take beyond MAX_PATH characters: "\\?\C:\..." or
// "\\?\UNC\server\share\...", with "/" turned into "\" (the prefix switches off the
// system's own conversions). A relative path, and one already prefixed, is passed as is.
std::wstring SystemPath(std::string_view path);

// The system's text for an error code from GetLastError, without the line end.
std::string WindowsErrorText(DWORD error);

// A handle closed when the object goes.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (*this) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Nanoseconds since 1970, as the stamps count modification times on every platform.
std::int64_t UnixNanoseconds(const FILETIME& time);

inline std::int64_t JoinHalves(DWORD high, DWORD low) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

}  // namespace replivo::platform
