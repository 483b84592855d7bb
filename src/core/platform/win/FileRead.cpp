/*
 * Reads a file from start to end through one 64 KiB buffer and hands each part read to the
 * callback, throwing FileError when the opening or a read fails.
 */
#include "platform/FileRead.h"

#include <vector>

#include "platform/FileSystem.h"
#include "platform/win/WinText.h"

namespace replivo::platform {

void ReadFileInPieces(const std::string& path, const std::function<void(std::string_view)>& piece) {
  auto fail = [&path](DWORD error) {
    return FileError("Cannot open file \"" + path + "\". " + SystemErrorText(static_cast<int>(error)));
  };
  // Others may go on writing, renaming or deleting the file while it is read.
  UniqueHandle file(CreateFileW(SystemPath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw fail(GetLastError());
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) == 0) {
      throw fail(GetLastError());
    }
    // A read that succeeds with no bytes is the end: an empty file gets here without a single call
    // of piece.
    if (got == 0) return;
    // The view points into the buffer that the next read overwrites, so piece must copy what it
    // wants to keep.
    piece(std::string_view(buffer.data(), got));
  }
}

}  // namespace replivo::platform
