#include "engine/PathMapping.h"
#include "engine/ChildPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace replivo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct MappingCase {
  const char* storage;
  const char* source;
  std::vector<std::string> split;
  const char* folderText;
  const char* targetText;
};

void ExpectMapping(const MappingCase& c, const PathRules& rules) {
  SCOPED_TRACE(c.source);
  EXPECT_EQ(SplitPath(c.source, rules), c.split);
  const StorageMapping mapping = MapToStorage(c.storage, c.source, rules);
  ASSERT_FALSE(mapping.refused);
  EXPECT_EQ(mapping.folderText, c.folderText);
  EXPECT_EQ(mapping.targetText, c.targetText);
}

TEST(PathMappingTest, WindowsRules) {
  const MappingCase cases[] = {
      {"D:\\Backup", "C:\\Users\\Ann\\doc.txt", {"C:", "Users", "Ann"}, "D:\\Backup\\Users\\Ann\\",
       "D:\\Backup\\Users\\Ann\\doc.txt"},
      {"D:\\Backup", "\\\\server\\share\\dir\\f.txt", {"", "", "server", "share", "dir"},
       "D:\\Backup\\\\server\\share\\dir\\", "D:\\Backup\\\\server\\share\\dir\\f.txt"},
      {"D:\\Backup", "C:/Data/sub\\f.txt", {"C:", "Data", "sub"}, "D:\\Backup\\Data\\sub\\",
       "D:\\Backup\\Data\\sub\\f.txt"},
      {"D:\\Backup", "f.txt", {}, "D:\\Backup\\", "D:\\Backup\\f.txt"},
      {"D:\\Backup\\", "C:\\Users\\Ann\\doc.txt", {"C:", "Users", "Ann"}, "D:\\Backup\\Users\\Ann\\",
       "D:\\Backup\\Users\\Ann\\doc.txt"},
      // The file name follows the colon, not the forward slash.
      {"D:\\Backup", "C:/Data/f.txt", {"C:", "Data"}, "D:\\Backup\\Data\\", "D:\\Backup\\Data\\/Data/f.txt"},
      {"D:\\Backup", "E:\\Data\\x.txt", {"E:", "Data"}, "D:\\Backup\\Data\\", "D:\\Backup\\Data\\x.txt"},
      {"D:\\Backup", "C:\\a\\.\\b\\..\\..\\..\\x.txt", {"C:", "a", ".", "b", "..", "..", ".."}, "D:\\Backup\\",
       "D:\\Backup\\x.txt"},
  };
  for (const MappingCase& c : cases) ExpectMapping(c, kWindowsPathRules);
}

TEST(PathMappingTest, LinuxRules) {
  const MappingCase cases[] = {
      {"/backup", "/home/ann/doc.txt", {"", "home", "ann"}, "/backup/home/ann/", "/backup/home/ann/doc.txt"},
      {"/backup/", "/home/ann/doc.txt", {"", "home", "ann"}, "/backup/home/ann/", "/backup/home/ann/doc.txt"},
      // A backslash and a colon are ordinary characters of a Linux file name.
      {"/backup", "/home/ann/a\\b:c.txt", {"", "home", "ann"}, "/backup/home/ann/", "/backup/home/ann/a\\b:c.txt"},
      {"/backup", "/home/C:/x\\y/f.txt", {"", "home", "C:", "x\\y"}, "/backup/home/C:/x\\y/",
       "/backup/home/C:/x\\y/f.txt"},
      {"/backup", "doc.txt", {}, "/backup/", "/backup/doc.txt"},
      {"/backup", "//srv/f.txt", {"", "", "srv"}, "/backup//srv/", "/backup//srv/f.txt"},
      // "." and ".." are resolved before mapping; above the root they stay at the root.
      {"/backup", "/home/./ann/../bob/f.txt", {"", "home", ".", "ann", "..", "bob"}, "/backup/home/bob/",
       "/backup/home/bob/f.txt"},
      {"/backup", "/../../etc/passwd", {"", "..", "..", "etc"}, "/backup/etc/", "/backup/etc/passwd"},
  };
  for (const MappingCase& c : cases) ExpectMapping(c, kLinuxPathRules);
}

TEST(PathMappingTest, RefusesWhatWouldLeaveTheStorageFolder) {
  // A relative path's first folder is dropped like a drive; one ".." more than it has
  // folders would still climb out.
  for (const char* source : {"rel/../../../x.txt", "../../x.txt", "/home/ann/..", "/home/ann/.", "/home/ann/"}) {
    EXPECT_TRUE(MapToStorage("/backup", source, kLinuxPathRules).refused) << source;
  }
  EXPECT_TRUE(MapToStorage("D:\\Backup", "x\\..\\..\\..\\f.txt", kWindowsPathRules).refused);
  // Under the Windows rules the file name runs from the last backslash or colon, across
  // forward slashes: a ".." there would climb out of the folders the mapping built.
  for (const char* source : {"rel/../../x.txt", "C:/Data/../../evil.txt", "C:\\x\\../../../evil.txt", "C:..",
                             "C:\\x\\a/.."}) {
    EXPECT_TRUE(MapToStorage("D:\\Backup", source, kWindowsPathRules).refused) << source;
  }
  EXPECT_EQ(MapToStorage("D:\\Backup", "C:\\x\\..a/b..\\f", kWindowsPathRules).targetText,
            "D:\\Backup\\x\\..a\\b..\\f");  // dots inside a name are part of it
  for (const char* source : {"rel/../x.txt", "../x.txt", "rel/../../x.txt"}) {
    const StorageMapping mapping = MapToStorage("/backup", source, kLinuxPathRules);
    EXPECT_FALSE(mapping.refused) << source;
    EXPECT_EQ(mapping.targetText, "/backup/x.txt") << source;
  }
}

// The storage folder's versions folder holds earlier versions only: a source whose copy
// would land in it (a folder of that name at the top of a drive) is not copied, also where
// the drive ignores letter case or empty folder names are passed over.
TEST(PathMappingTest, RefusesWhatWouldLandInTheVersionsFolder) {
  struct Case {
    const char* storage;
    const char* source;
    const PathRules& rules;
    bool refused;
  } cases[] = {
      {"/backup", "/.replivo-versions/home/f.txt", kLinuxPathRules, true},
      {"/backup", "/.replivo-versions", kLinuxPathRules, true},
      {"/backup", "//.replivo-versions/f.txt", kLinuxPathRules, true},
      {"/backup", "/./.replivo-versions/f.txt", kLinuxPathRules, true},
      {"/backup", "/x/../.replivo-versions/f.txt", kLinuxPathRules, true},
      {"/backup", "/.Replivo-Versions/f.txt", kLinuxPathRules, true},
      {"D:\\Backup", "C:\\.REPLIVO-VERSIONS\\f.txt", kWindowsPathRules, true},
      {"D:\\Backup", "C:/.replivo-versions/a/f.txt", kWindowsPathRules, true},
      // Deeper down, or a name that only starts alike, is an ordinary folder.
      {"/backup", "/home/.replivo-versions/f.txt", kLinuxPathRules, false},
      {"/backup", "/.replivo-versions-old/f.txt", kLinuxPathRules, false},
      {"/backup", "/home/ann/.replivo-versions", kLinuxPathRules, false},
      {"D:\\Backup", "C:\\Data\\.replivo-versions\\f.txt", kWindowsPathRules, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapToStorage(c.storage, c.source, c.rules).refused, c.refused) << c.source;
  }
}

TEST(PathMappingTest, SplitPathEdges) {
  EXPECT_THAT(SplitPath("", kLinuxPathRules), IsEmpty());
  EXPECT_THAT(SplitPath("name", kLinuxPathRules), IsEmpty());
  EXPECT_THAT(SplitPath("/", kLinuxPathRules), ElementsAre(""));
  EXPECT_THAT(SplitPath("a//b", kLinuxPathRules), ElementsAre("a", ""));
  EXPECT_EQ(FileNameOf("/a/b.txt", kLinuxPathRules), "b.txt");
  EXPECT_EQ(FileNameOf("C:f.txt", kWindowsPathRules), "f.txt");
  EXPECT_EQ(FileNameOf("C:f.txt", kLinuxPathRules), "C:f.txt");
}

TEST(PathMappingTest, InsideFolder) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  } cases[] = {
      {"/backup/a.txt", "/backup", true},   {"/backup/a.txt", "/backup/", true},
      {"/backup", "/backup", true},         {"/backup", "/backup/", true},
      {"/backup2/a.txt", "/backup", false}, {"/back", "/backup", false},
      {"/anything", "/", true},             {"/home/ann", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInsideFolder(c.path, c.folder, kLinuxPathRules), c.inside) << c.path << " in " << c.folder;
}

TEST(PathMappingTest, ChildPathHasOneSeparatorBetweenFolderAndName) {
  struct Case {
    const PathRules& rules;
    const char* folder;
    const char* child;
  } cases[] = {
      {kLinuxPathRules, "/home/ann", "/home/ann/x"},   {kLinuxPathRules, "/", "/x"},
      {kLinuxPathRules, "/home/ann/", "/home/ann/x"},  {kLinuxPathRules, "/a\\", "/a\\/x"},
      {kWindowsPathRules, "C:\\", "C:\\x"},            {kWindowsPathRules, "C:\\Docs", "C:\\Docs\\x"},
      {kWindowsPathRules, "D:/Docs/", "D:/Docs/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChildPath(c.folder, "x", c.rules), c.child) << c.folder;
}

}  // namespace
}  // namespace replivo
