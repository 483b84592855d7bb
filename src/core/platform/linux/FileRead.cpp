#include "platform/FileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/linux/UniqueFd.h"

namespace replivo::platform {

void ReadFileInPieces(const std::string& path, const std::function<void(std::string_view)>& piece) {
  auto fail = [&path](int error) {
    return FileError("Cannot open file \"" + path + "\". " + SystemErrorText(error));
  };
  // O_NONBLOCK keeps a pipe put in the file's place from hanging the start-up.
  UniqueFd file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) throw fail(errno);
  // The data files are mostly small: a piece of 64 KiB reads them in one go and still
  // takes a large queue file in few reads.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = read(file.get(), buffer.data(), buffer.size());
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR) continue;
      throw fail(errno);
    }
    piece(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace replivo::platform
