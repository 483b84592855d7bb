// The restore service's search by name, over a storage folder laid out by hand, on the
// service's own thread and a real event loop.
#include "app/RestoreService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/StorageLayout.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using replivo::testing::Minutes;
using replivo::testing::PumpUntil;
using replivo::testing::StorageLayout;
using replivo::testing::TempFolder;

class RestoreServiceSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    replivo::testing::CoreApplication();
    const StorageLayout layout(storage);
    layout.PutVersion(report, "one", Minutes(1));
    layout.PutCopy(report, "two", Minutes(2));
    layout.PutCopy(gone, "gone for good", Minutes(1));  // no file at its source
    layout.PutCopy(inner, "inside", Minutes(1));
    layout.PutCopy(beside, "not below the watched folder", Minutes(1));
  }

  // The source paths of what a search below the watched folder found, sorted.
  std::vector<std::string> Found(const QString& text) {
    RestoreService service;
    service.SetStorageFolder(storage);
    std::optional<SearchResult> result;
    std::uint64_t asked = 0;
    QObject::connect(&service, &RestoreService::SearchDone, [&](std::uint64_t request, const SearchResult& found) {
      if (request == asked) result = found;
    });
    asked = service.Search({source}, text);
    EXPECT_TRUE(PumpUntil([&] { return result.has_value(); })) << "no answer";
    std::vector<std::string> paths;
    if (!result) return paths;
    EXPECT_FALSE(result->cut);
    for (const StoredFile& file : result->files) paths.push_back(file.sourcePath);
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  TempFolder folder;
  std::string storage = folder / "storage";
  std::string source = folder / "documents";
  std::string report = source + "/report.txt";
  std::string gone = source + "/gone.txt";
  std::string inner = source + "/sub/inner.txt";
  std::string beside = folder / "documents old/report.txt";
};

TEST_F(RestoreServiceSearchTest, FindsTheFilesBelowWhoseNamesHoldTheTextAtAnyDepthWhateverTheCase) {
  struct Case {
    const char* text;
    std::vector<std::string> found;  // sorted
  };
  const std::vector<Case> cases = {
      {"inner", {inner}},
      {"REPORT", {report}},  // once, with its versions; not the one beside the watched folder
      {".txt", {gone, report, inner}},
      {"sub", {}},  // a folder's name is not the file's
      {"nothing like it", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Found(c.text), c.found);
  }
}

}  // namespace
}  // namespace replivo
