// The tree of stored files on its own, fed by scripted readers: which folders it asks for
// and when, which answers it takes, and which folder holds its selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTimer>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "ui/StoredFileTree.h"

namespace replivo {
namespace {

StoredFile FileOf(const std::string& path, std::int64_t size) {
  StoredVersion copy;
  copy.heldFromNs = 1'700'000'000'000'000'000;
  copy.size = size;
  copy.isCurrentCopy = true;
  return StoredFile{path, {copy}};
}

class StoredFileTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    tree.SetReaders([this](const std::string& path) { return Ask(listings, path); },
                    [this](const std::string& path) { return Ask(finds, path); });
  }
  std::uint64_t Ask(std::map<std::uint64_t, std::string>& asked, const std::string& path) {
    asked[++lastRequest] = path;
    return lastRequest;
  }
  // The newest request for the path's listing.
  std::uint64_t ListingOf(const std::string& path) const {
    std::uint64_t newest = 0;
    for (const auto& [request, asked] : listings)
      if (asked == path) newest = request;
    return newest;
  }
  // Answers the listing request with these folders and files (names below the folder).
  void Answer(std::uint64_t request, const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    ListedFolder folder;
    folder.sourceFolder = listings.at(request);
    folder.contents.folderNames = folders;
    folder.folderThereAtSource.assign(folders.size(), true);
    for (const std::string& name : files) folder.contents.files.push_back(FileOf(folder.sourceFolder + "/" + name, 5));
    tree.ShowListing(request, folder);
  }
  // Opens the folder and answers its listing.
  void Open(const std::string& path, const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    ASSERT_NE(tree.ItemOf(path), nullptr) << path;
    tree.ItemOf(path)->setExpanded(true);
    Answer(ListingOf(path), folders, files);
  }
  void Select(const std::vector<std::string>& paths) {
    tree.clearSelection();
    for (const std::string& path : paths) tree.ItemOf(path)->setSelected(true);
  }
  // "/w" with "doc/x.txt", "docs/a.txt", "docs/sub/b.txt" and "pics/c.jpg", every folder open.
  void ShowSample() {
    tree.ShowFolders({"/w"});
    Answer(ListingOf("/w"), {"doc", "docs", "pics"}, {});
    Open("/w/doc", {}, {"x.txt"});
    Open("/w/docs", {"sub"}, {"a.txt"});
    Open("/w/docs/sub", {}, {"b.txt"});
    Open("/w/pics", {}, {"c.jpg"});
  }

  StoredFileTree tree;
  std::map<std::uint64_t, std::string> listings;  // by request: the folder asked for
  std::map<std::uint64_t, std::string> finds;     // by request: the file asked for
  std::uint64_t lastRequest = 0;
};

TEST_F(StoredFileTreeTest, AFolderIsReadWhenOpenedAndAnswersForItemsGoneSinceAreDropped) {
  tree.ShowFolders({"/w"});
  ASSERT_EQ(listings.size(), 1u);
  Answer(ListingOf("/w"), {"sub"}, {"a.txt"});
  ASSERT_NE(tree.ItemOf("/w/a.txt"), nullptr);
  EXPECT_EQ(listings.size(), 1u) << "a closed folder is not read";
  EXPECT_FALSE(tree.Awaiting());

  tree.ItemOf("/w/sub")->setExpanded(true);
  const std::uint64_t subListing = ListingOf("/w/sub");
  ASSERT_NE(subListing, 0u);
  EXPECT_TRUE(tree.Awaiting());
  // The folder above is read again before the answer comes: its children go, and so
  // does what was awaited for them.
  Select({"/w"});
  tree.RereadSelection();
  EXPECT_EQ(tree.ItemOf("/w/sub"), nullptr);
  Answer(ListingOf("/w"), {"sub"}, {"a.txt", "b.txt"});
  EXPECT_NE(tree.ItemOf("/w/b.txt"), nullptr);
  EXPECT_FALSE(tree.Awaiting());
  Answer(subListing, {}, {"late.txt"});
  EXPECT_EQ(tree.ItemOf("/w/sub/late.txt"), nullptr);

  // Shown anew: the answer to the last look is no answer now.
  tree.ItemOf("/w/sub")->setExpanded(true);
  const std::uint64_t earlier = ListingOf("/w/sub");
  tree.ShowFolders({"/w"});
  Answer(earlier, {}, {"old.txt"});
  EXPECT_EQ(tree.ItemOf("/w/sub/old.txt"), nullptr);
}

TEST_F(StoredFileTreeTest, TheSelectionsFolderIsTheInnermostThatHoldsAllOfIt) {
  ShowSample();
  struct Case {
    std::vector<std::string> selected;
    std::string folder;
  };
  const Case cases[] = {
      {{"/w/docs/a.txt"}, "/w/docs"},
      {{"/w/docs"}, "/w/docs"},
      {{"/w/docs/a.txt", "/w/docs/sub/b.txt"}, "/w/docs"},
      {{"/w/docs/sub", "/w/docs/sub/b.txt"}, "/w/docs/sub"},
      {{"/w/docs/sub/b.txt", "/w/pics/c.jpg"}, "/w"},
      // A name that begins another is not the folder of it.
      {{"/w/doc/x.txt", "/w/docs/a.txt"}, "/w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected.back());
    Select(c.selected);
    EXPECT_EQ(tree.FolderOfSelection(), c.folder);
  }
}

TEST_F(StoredFileTreeTest, FilesRestoredBelowAFolderAreReadAgainAndTheSelectedOneSaysSo) {
  ShowSample();
  Select({"/w/docs/a.txt"});
  const QSignalSpy reread(&tree, &StoredFileTree::SelectedFileReread);
  // A folder and a file put back: what the tree shows of them, and nothing of "docs" but
  // the file, though its name begins with the folder's.
  tree.RereadFilesAtOrBelow({"/w/doc", "/w/docs/a.txt"});
  std::vector<std::string> asked;
  for (const auto& [request, path] : finds) asked.push_back(path);
  EXPECT_EQ(asked, (std::vector<std::string>{"/w/doc/x.txt", "/w/docs/a.txt"}));

  for (const auto& [request, path] : finds) tree.ShowFoundFile(request, FileOf(path, 2048));
  EXPECT_EQ(tree.ItemOf("/w/docs/a.txt")->text(StoredFileTree::kSizeColumn), "2.00 Kb");
  EXPECT_EQ(tree.SelectedFile()->versions.front().size, 2048);
  EXPECT_EQ(reread.count(), 1);  // x.txt is not selected
  EXPECT_FALSE(tree.Awaiting());
}

// "Exclude..." speaks of the current item: a file, or a folder, by its source path.
TEST_F(StoredFileTreeTest, ExcludeAsksForTheCurrentItemsPathAndKind) {
  ShowSample();
  const QSignalSpy asked(&tree, &StoredFileTree::ExcludeAsked);
  for (const auto& [path, isFolder] : {std::pair<std::string, bool>{"/w/docs/sub", true}, {"/w/pics/c.jpg", false}}) {
    tree.setCurrentItem(tree.ItemOf(path));
    tree.ExcludeAction()->trigger();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.back().at(0).value<std::string>(), path);
    EXPECT_EQ(asked.back().at(1).toBool(), isFolder);
  }
  EXPECT_EQ(asked.count(), 2);
}

// The context menu speaks of the row under the pointer, not of the row above it or of the
// selection made before.
TEST_F(StoredFileTreeTest, ARightClickMakesTheRowUnderThePointerTheOneTheMenuIsAbout) {
  ShowSample();
  tree.resize(400, 300);
  tree.show();
  Select({"/w/doc/x.txt"});
  QTreeWidgetItem* folder = tree.ItemOf("/w/docs");
  const QPoint inRow = tree.visualItemRect(folder).center();
  // The menu waits for a choice; it is closed as soon as it shows.
  QTimer::singleShot(0, [] {
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, inRow, tree.viewport()->mapToGlobal(inRow));
  QApplication::sendEvent(tree.viewport(), &click);
  EXPECT_EQ(tree.currentItem(), folder);
  EXPECT_EQ(tree.SelectedPaths(), std::vector<std::string>{"/w/docs"});
}

}  // namespace
}  // namespace replivo
