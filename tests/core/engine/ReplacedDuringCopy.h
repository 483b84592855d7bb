// A source file that is replaced during every copy of it, without a second thread or any
// timing: the source is a link to the very file a copy first writes beside its target, so
// making the copy replaces the file the source names. Put back, the file stands there
// again, as after an editor's next save.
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
      : written_(targetFolder + "/" +
                 platform::PartialCopyName(std::filesystem::path(source).filename().string())) {
    std::filesystem::create_directories(targetFolder);
    std::filesystem::create_directories(std::filesystem::path(source).parent_path());
    PutBack();
    std::filesystem::create_symlink(written_, source);
  }

  void PutBack() const { WriteFile(written_, "saved again"); }

 private:
  std::string written_;
};

}  // namespace replivo::testing
