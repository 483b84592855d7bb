// A source file that is replaced during every copy of it, without a second thread or any
// timing: the source is a link to the very file the next copy first writes beside its
// target, so making the copy replaces the file the source names. Put back, the file stands
// there again under the name of the copy after, as after an editor's next save.
#pragma once

#include <filesystem>
#include <string>

#include "platform/StorageWriter.h"
#include "support/TempFolder.h"

namespace replivo::testing {

class ReplacedDuringCopy {
 public:
  // The copy of source goes to targetFolder (created here); source is made as the link.
  ReplacedDuringCopy(const std::string& source, const std::string& targetFolder)
      : source_(source), targetFolder_(targetFolder) {
    std::filesystem::create_directories(targetFolder);
    std::filesystem::create_directories(std::filesystem::path(source).parent_path());
    PutBack();
  }

  // No copy may be written between this and the copy that is to find the file replaced.
  void PutBack() const {
    const std::string written = targetFolder_ + "/" + platform::NextPartialCopyName();
    WriteFile(written, "saved again");
    std::filesystem::remove(source_);
    std::filesystem::create_symlink(written, source_);
  }

 private:
  std::string source_;
  std::string targetFolder_;
};

}  // namespace replivo::testing
