// The restore window over a storage folder built by hand in the versions' layout: a
// mirror copy at the source's path and its earlier versions below the versions folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "RestoreWindowControls.h"
#include "WindowTestSupport.h"
#include "engine/PathMapping.h"
#include "engine/StorageCatalog.h"
#include "platform/common/VersionNames.h"
#include "support/OtherUser.h"
#include "support/PumpUntil.h"
#include "support/StorageLayout.h"
#include "support/TempFolder.h"
#include "ui/RestoreTexts.h"
#include "ui/RestoreWindow.h"
#include "ui/StoredFileTree.h"

// Places in the window, readable in a failure's message.
inline void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace replivo {
namespace {

using ::testing::HasSubstr;
using testing::PumpUntil;
using testing::ReadFile;
using testing::RestoreWindowControls;
using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;
using testing::WriteFile;

// Drives the restore window through its own widgets over real files, then checks both what the
// widgets show and what the files hold. A test usually lays out storage and source files first,
// opens the window, selects an item, picks a moment and presses a button. The window works in the
// background, so after each step the test pumps events until the window is idle. Questions and
// folder choices are answered from a script, which has to be filled before the click that uses it.
// The last test goes through the main window instead and checks how it creates and reuses the
// restore window.
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Wall clock time since the epoch, so that it can be compared with the modification times of
// files.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Splits the time into whole seconds and the remainder, as timespec wants it, and sets both access
// and modification time. The time must not be negative, as the remainder would then be an invalid
// nanosecond part. A failed assertion here leaves this helper only; the test that called it goes
// on.
void SetModified(const std::string& path, std::int64_t ns) {
  const timespec times[2] = {{ns / kNsPerSecond, ns % kNsPerSecond}, {ns / kNsPerSecond, ns % kNsPerSecond}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class RestoreWindowTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object is built. The window is a member of the fixture, and a
  // widget cannot be constructed without an application.
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(storage);
  }

  // The storage folder's copy of a source file, made at the time.
  void StoreCopy(const std::string& sourcePath, const std::string& content, std::int64_t madeNs) {
    const std::string copy = MapToStorage(storage, sourcePath).targetText;
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    WriteFile(copy, content);
    SetModified(copy, madeNs);
  }
  // An earlier version of a source file, made at the time, as an older storage folder
  // named it: after its content's time.
  void StoreVersion(const std::string& sourcePath, const std::string& content, std::int64_t madeNs) {
    const StorageMapping mapping = MapToStorage(storage, sourcePath);
    std::string folder = storage + "/" + std::string(platform::kVersionsFolderName);
    for (const std::string& name : mapping.folders) folder += "/" + name;
    folder += "/" + mapping.fileName;
    std::filesystem::create_directories(folder);
    const std::string version = folder + "/" + platform::ContentTimeVersionFileName(madeNs, mapping.fileName);
    WriteFile(version, content);
    SetModified(version, madeNs);
  }
  void WriteSource(const std::string& path, const std::string& content, std::int64_t madeNs) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, content);
    SetModified(path, madeNs);
  }

  // report.txt: three states, the newest also at its source; gone.txt: deleted at its
  // source; sub/inner.txt one level down.
  void BuildStorage() {
    // Two versions and the mirror copy make the three states of report.txt. Over all the files
    // there are just three different moments, t1, t2 and t3, which the counts in the tests rely
    // on.
    StoreVersion(report, "one", t1);
    StoreVersion(report, "two", t2);
    StoreCopy(report, "three", t3);
    WriteSource(report, "three", t3);
    StoreCopy(gone, "gone for good", t2);
    StoreCopy(inner, "inside", t1);
    WriteSource(inner, "inside", t1);
  }

  void Open(const std::string& storageFolder) {
    window.ShowFolders(storageFolder, {source});
    window.show();
    ASSERT_TRUE(PumpUntil([&] { return window.Idle(); }));
  }
  QTreeWidgetItem* Item(const std::string& path) { return window.ItemOf(path); }
  void Select(const std::string& path) {
    QTreeWidgetItem* item = Item(path);
    ASSERT_NE(item, nullptr) << path;
    controls.Tree()->clearSelection();
    item->setSelected(true);
    ASSERT_TRUE(PumpUntil([&] { return window.Idle(); }));
  }
  void ChooseMoment(std::int64_t ns) {
    const int index = controls.Changes()->findText(ui::TimeText(ns));
    ASSERT_GE(index, 0) << ui::TimeText(ns).toStdString();
    controls.Changes()->setCurrentIndex(index);
    emit controls.Changes()->activated(index);
  }
  bool Finished() { return window.Idle() && !controls.Line("SummaryLine")->text().startsWith("Restoring"); }
  std::vector<std::string> Names(QTreeWidgetItem* parent) {
    std::vector<std::string> names;
    for (int row = 0; row < parent->childCount(); ++row) names.push_back(parent->child(row)->text(0).toStdString());
    return names;
  }
  std::vector<std::string> TopNames() { return Names(controls.Tree()->invisibleRootItem()); }
  static std::string Text(std::int64_t ns) { return ui::TimeText(ns).toStdString(); }
  std::vector<std::string> VersionRow(int row) {
    std::vector<std::string> texts;
    QTreeWidgetItem* item = controls.VersionList()->topLevelItem(row);
    if (item == nullptr) return texts;
    for (int column = 0; column < item->columnCount(); ++column) texts.push_back(item->text(column).toStdString());
    return texts;
  }
  // The rows that say "(newest)", and the one in bold: the state a restore brings back.
  std::vector<int> NewestRows() {
    std::vector<int> rows;
    for (int row = 0; row < controls.VersionList()->topLevelItemCount(); ++row)
      if (controls.VersionList()->topLevelItem(row)->text(0).endsWith("(newest)")) rows.push_back(row);
    return rows;
  }
  int BoldRow() {
    int bold = -1;
    for (int row = 0; row < controls.VersionList()->topLevelItemCount(); ++row) {
      if (!controls.VersionList()->topLevelItem(row)->font(0).bold()) continue;
      EXPECT_EQ(bold, -1) << "two rows in bold";
      bold = row;
    }
    return bold;
  }
  std::string Line() { return controls.Line("TimeInForceLine")->text().toStdString(); }
  static std::string InForce(std::optional<std::int64_t> ns) { return ui::InForceText(ns).toStdString(); }
  static std::string Moment(std::int64_t ns) { return ui::MomentText(ns).toStdString(); }

  TempFolder folder;
  std::string source = folder / "documents";
  std::string storage = folder / "storage";
  std::string report = source + "/report.txt";
  std::string gone = source + "/gone.txt";
  std::string inner = source + "/sub/inner.txt";
  // Whole seconds, well in the past: each shows as its own moment.
  std::int64_t t1 = (NowNs() / kNsPerSecond - 3 * 86400) * kNsPerSecond;
  std::int64_t t2 = t1 + 3600 * kNsPerSecond + 250'000'000;
  std::int64_t t3 = t2 + 86400 * kNsPerSecond;
  ScriptedPrompter prompter;
  RestoreService service;
  RestoreWindow window{service, &prompter};
  RestoreWindowControls controls{window};
};

TEST_F(RestoreWindowTest, TheTreeListsCopiesVersionsAndDeletedFilesAndLoadsEachFolderWhenOpened) {
  BuildStorage();
  Open(storage);
  ASSERT_EQ(TopNames(), std::vector<std::string>{source});
  QTreeWidgetItem* root = Item(source);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"sub", "gone.txt (deleted)", "report.txt"}));

  QTreeWidgetItem* reportItem = Item(report);
  EXPECT_EQ(reportItem->text(StoredFileTree::kVersionsColumn), "3");
  EXPECT_EQ(reportItem->text(StoredFileTree::kChangedColumn), ui::TimeText(t3));
  // Deleted: greyed, and said so in words.
  const QColor grey = window.palette().color(QPalette::Disabled, QPalette::Text);
  EXPECT_EQ(Item(gone)->foreground(StoredFileTree::kNameColumn).color(), grey);
  EXPECT_NE(reportItem->foreground(StoredFileTree::kNameColumn).color(), grey);

  // A folder is read when it is opened, not before.
  QTreeWidgetItem* sub = Item(source + "/sub");
  EXPECT_EQ(sub->childCount(), 0);
  EXPECT_EQ(Item(inner), nullptr);
  sub->setExpanded(true);
  ASSERT_TRUE(PumpUntil([&] { return window.Idle(); }));
  EXPECT_EQ(Names(sub), std::vector<std::string>{"inner.txt"});

  // The chosen file's versions, newest first, with the times the backup held them, the
  // content's own times and sizes, and the moments of its changes to pick from.
  Select(report);
  ASSERT_EQ(controls.VersionList()->topLevelItemCount(), 3);
  EXPECT_EQ(VersionRow(0), (std::vector<std::string>{Text(t3) + " (newest)", "5 bytes", Text(t3)}));
  EXPECT_EQ(VersionRow(1), (std::vector<std::string>{Text(t2), "3 bytes", Text(t2)}));
  EXPECT_EQ(VersionRow(2), (std::vector<std::string>{Text(t1), "3 bytes", Text(t1)}));
  EXPECT_THAT(controls.Line("VersionsTitle")->text().toStdString(), HasSubstr("report.txt"));
  ASSERT_EQ(controls.Changes()->count(), 3);
  EXPECT_EQ(controls.Changes()->itemText(1), ui::TimeText(t2));
  EXPECT_TRUE(controls.Button("Open")->isEnabled());
  EXPECT_TRUE(controls.Button("Restore")->isEnabled());

  // A folder's moments are those of every file below it.
  Select(source);
  EXPECT_EQ(controls.Changes()->count(), 3);  // t1 (report, inner), t2 (report, gone), t3
  EXPECT_EQ(controls.VersionList()->topLevelItemCount(), 0);
  EXPECT_FALSE(controls.Button("Open")->isEnabled());
}

// A deletion the storage folder recorded is the file's last change: its time is shown, and
// the name beside it stays whole.
TEST_F(RestoreWindowTest, ADeletedFileShowsWhenItWasDeleted) {
  BuildStorage();
  const std::int64_t deletedAt = t3 + 600 * kNsPerSecond;
  testing::StorageLayout(storage).RecordDeleted(gone, deletedAt);
  Open(storage);
  QTreeWidgetItem* item = Item(gone);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(StoredFileTree::kNameColumn), "gone.txt (deleted)");
  EXPECT_EQ(item->text(StoredFileTree::kChangedColumn), ui::TimeText(deletedAt));
  EXPECT_THAT(item->toolTip(StoredFileTree::kNameColumn).toStdString(), HasSubstr("Deleted "));
}

// Which names match is the service's rule (RestoreServiceSearchTest); the window shows
// what it found, or says that it found nothing.
TEST_F(RestoreWindowTest, TheSearchShowsTheFilesWhoseNamesHoldTheTextAtAnyDepth) {
  BuildStorage();
  Open(storage);
  struct Case {
    const char* text;
    std::vector<std::string> found;
  };
  for (const Case& c : {Case{".txt", {gone, report, inner}}, Case{"nothing like it", {}}}) {
    SCOPED_TRACE(c.text);
    controls.SearchBox()->clear();
    QTest::keyClicks(controls.SearchBox(), c.text);
    ASSERT_TRUE(PumpUntil([&] {
      return window.Idle() && (controls.Tree()->topLevelItemCount() == 0) == c.found.empty() &&
             (c.found.empty() || Item(c.found.front()) != nullptr);
    }));
    std::vector<std::string> shown;
    for (int row = 0; row < controls.Tree()->topLevelItemCount(); ++row)
      shown.push_back(StoredFileTree::PathOf(controls.Tree()->topLevelItem(row)));
    std::vector<std::string> expected = c.found;
    std::sort(expected.begin(), expected.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    if (c.found.empty()) {
      EXPECT_THAT(controls.Line("SummaryLine")->text().toStdString(), HasSubstr("No backed up file"));
    }
  }
  // An empty box shows the folders again.
  controls.SearchBox()->clear();
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && Item(source) != nullptr && Item(report) != nullptr; }));
  EXPECT_EQ(TopNames(), std::vector<std::string>{source});
}

TEST_F(RestoreWindowTest, RestoreAtAChosenMomentPutsTheFileBackAsItWasThenAfterAskingOnce) {
  BuildStorage();
  Open(storage);
  Select(report);
  ChooseMoment(t2);
  EXPECT_EQ(window.ChosenTimeNs(), t2);
  bool askedOnTheWindowsThread = false;
  prompter.whileAsking = [&] { askedOnTheWindowsThread = QThread::currentThread() == window.thread(); };
  prompter.answers = {true};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  ASSERT_EQ(prompter.questions.size(), 1u);
  EXPECT_THAT(prompter.questions[0].toStdString(), HasSubstr("Put back report.txt as it was at " + Moment(t2) + "?"));
  EXPECT_TRUE(askedOnTheWindowsThread);
  EXPECT_EQ(ReadFile(report), "two");
  EXPECT_EQ(controls.Line("SummaryLine")->text(), "1 file restored.");
  EXPECT_FALSE(controls.Failures()->isVisible());
  EXPECT_FALSE(controls.ProgressBar()->isVisible());
  EXPECT_FALSE(controls.Button("Cancel")->isVisible());
}

// The file at its place had changes that were never backed up: the restore keeps them
// first, what it puts back becomes the newest, and the window shows both once it is done.
TEST_F(RestoreWindowTest, AfterARestoreTheWindowShowsWhatTheStorageFolderHoldsNow) {
  BuildStorage();
  WriteSource(report, "four, never backed up", t3 + 3600 * kNsPerSecond);
  Open(storage);
  Select(report);
  ASSERT_EQ(controls.VersionList()->topLevelItemCount(), 3);
  ChooseMoment(t1);
  prompter.answers = {true};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  ASSERT_EQ(ReadFile(report), "one");
  // one (newest, restored), four (never backed up before), three, two, one.
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && controls.VersionList()->topLevelItemCount() == 5; }));
  EXPECT_EQ(Item(report)->text(StoredFileTree::kVersionsColumn), "5");
  EXPECT_EQ(controls.Changes()->count(), 5);
  EXPECT_EQ(NewestRows(), std::vector<int>{0});
  EXPECT_TRUE(Item(report)->isSelected());

  // A restored folder is read anew too: a deleted file brought back is no longer deleted.
  controls.Tree()->clearSelection();
  Item(gone)->setSelected(true);
  ASSERT_TRUE(PumpUntil([&] { return window.Idle(); }));
  controls.Button("Newest")->click();
  prompter.answers = {true};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  ASSERT_EQ(ReadFile(gone), "gone for good");
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && Item(gone) != nullptr && Item(gone)->text(0) == "gone.txt"; }));

  // A folder and a file inside it, both selected: the folder is read anew with the file.
  Item(source + "/sub")->setExpanded(true);
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && Item(inner) != nullptr; }));
  controls.Tree()->clearSelection();
  Item(source)->setSelected(true);
  Item(inner)->setSelected(true);
  ASSERT_TRUE(PumpUntil([&] { return window.Idle(); }));
  const std::string elsewhere = folder / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  prompter.folderChoices = {QString::fromStdString(elsewhere)};
  controls.Button("Restore to...")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_EQ(ReadFile(elsewhere + "/documents/sub/inner.txt"), "inside");
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && Item(report) != nullptr; }));
  EXPECT_EQ(Item(report)->text(StoredFileTree::kVersionsColumn), "5");
}

TEST_F(RestoreWindowTest, AnsweringNoToTheQuestionWritesNothing) {
  BuildStorage();
  Open(storage);
  Select(report);
  ChooseMoment(t1);
  prompter.answers = {false};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && prompter.questions.size() == 1; }));
  EXPECT_EQ(ReadFile(report), "three");
  EXPECT_TRUE(controls.Button("Restore")->isEnabled());
}

TEST_F(RestoreWindowTest, RestoreToAnotherFolderWritesThereAndLeavesTheSourceAlone) {
  BuildStorage();
  Open(storage);
  const std::string elsewhere = folder / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  Select(report);
  // The oldest version, picked from the versions list.
  controls.VersionList()->topLevelItem(2)->setSelected(true);
  EXPECT_EQ(window.ChosenTimeNs(), t1);
  prompter.folderChoices = {QString::fromStdString(elsewhere)};
  controls.Button("Restore to...")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_EQ(ReadFile(elsewhere + "/report.txt"), "one");
  EXPECT_EQ(ReadFile(report), "three");
  EXPECT_TRUE(prompter.questions.empty());  // nothing at the files' places is touched
  EXPECT_EQ(controls.Line("SummaryLine")->text(), "1 file restored.");

  // A typed time stands for the state then; a deleted file comes back too.
  const std::string again = folder / "again";
  std::filesystem::create_directories(again);
  controls.Tree()->clearSelection();
  Item(report)->setSelected(true);
  Item(gone)->setSelected(true);
  ASSERT_TRUE(PumpUntil([&] { return window.Idle(); }));
  controls.TimeBox()->setDateTime(QDateTime::fromMSecsSinceEpoch((t2 + 60 * kNsPerSecond) / 1'000'000));
  prompter.folderChoices = {QString::fromStdString(again)};
  controls.Button("Restore to...")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_EQ(ReadFile(again + "/report.txt"), "two");
  EXPECT_EQ(ReadFile(again + "/gone.txt"), "gone for good");
  EXPECT_EQ(controls.Line("SummaryLine")->text(), "2 files restored.");
}

// The window closed while the restore went on: its summary waits for the next opening,
// which otherwise starts afresh.
TEST_F(RestoreWindowTest, ASummaryNotSeenYetIsShownAtTheNextOpening) {
  BuildStorage();
  Open(storage);
  const std::string elsewhere = folder / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  Select(report);
  prompter.folderChoices = {QString::fromStdString(elsewhere)};
  controls.Button("Restore to...")->click();
  window.close();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  Open(storage);
  EXPECT_EQ(controls.Line("SummaryLine")->text(), "1 file restored.");
  Open(storage);
  EXPECT_EQ(controls.Line("SummaryLine")->text(), "");
}

TEST_F(RestoreWindowTest, CancelStopsTheRestoreAtTheNextFile) {
  // Three files, each changed at its place after the window showed it: the restore asks
  // about the first, and the user cancels while that question is open.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    StoreVersion(source + "/" + name, std::string("old ") + name, t1);
    StoreCopy(source + "/" + name, std::string("copy ") + name, t2);
    WriteSource(source + "/" + name, std::string("copy ") + name, t2);
  }
  Open(storage);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteSource(source + "/" + name, "mine", NowNs() + 60 * kNsPerSecond);
  Select(source);
  ChooseMoment(t1);
  bool cancelShown = false;
  prompter.whileAsking = [&] {
    prompter.whileAsking = [&] {
      cancelShown = controls.Button("Cancel")->isVisible() && controls.Button("Cancel")->isEnabled();
      controls.Button("Cancel")->click();
    };
  };
  prompter.answers = {true, true};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  ASSERT_EQ(prompter.questions.size(), 2u);
  EXPECT_THAT(prompter.questions[0].toStdString(), HasSubstr("Put back 3 files in documents as they were at " + Moment(t1)));
  EXPECT_THAT(prompter.questions[1].toStdString(), HasSubstr("a.txt"));
  EXPECT_TRUE(cancelShown);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(ReadFile(source + "/" + name), "mine") << name;
  EXPECT_THAT(controls.Line("SummaryLine")->text().toStdString(), ::testing::StartsWith("Cancelled. 0 files restored"));
}

TEST_F(RestoreWindowTest, AFailedFileIsCountedAndListedWithTheSystemsReason) {
  BuildStorage();
  Open(storage);
  // In the chosen folder a folder stands where the file would go.
  const std::string elsewhere = folder / "elsewhere";
  std::filesystem::create_directories(elsewhere + "/report.txt/inside");
  Select(report);
  prompter.folderChoices = {QString::fromStdString(elsewhere)};
  controls.Button("Restore to...")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_EQ(controls.Line("SummaryLine")->text(), "0 files restored, 1 failed.");
  EXPECT_TRUE(controls.Failures()->isVisible());
  EXPECT_THAT(controls.Failures()->toPlainText().toStdString(), HasSubstr("report.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(elsewhere + "/report.txt/inside"));

  // A file where a folder must go: the system refuses, and says why.
  const std::string blocked = folder / "blocked";
  WriteSource(blocked + "/sub", "a file", t1);
  Item(source + "/sub")->setExpanded(true);
  Select(source + "/sub");
  prompter.folderChoices = {QString::fromStdString(blocked)};
  controls.Button("Restore to...")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_EQ(controls.Line("SummaryLine")->text(), "0 files restored, 1 failed.");
  EXPECT_THAT(controls.Failures()->toPlainText().toStdString(), HasSubstr(blocked + "/sub"));
  EXPECT_THAT(controls.Failures()->toPlainText().toStdString(), HasSubstr(std::strerror(ENOTDIR)));
  EXPECT_EQ(ReadFile(blocked + "/sub"), "a file");
}

// A stored file another user owns is not brought back: the window counts it as skipped
// and names it with the reason, among the failures.
TEST_F(RestoreWindowTest, AStoredFileAnotherUserOwnsIsSkippedAndNamed) {
  BuildStorage();
  const std::string planted = MapToStorage(storage, gone).targetText;
  if (!testing::GiveToOtherUser(planted)) GTEST_SKIP() << testing::kNoOtherUser;
  Open(storage);
  Select(gone);
  prompter.answers = {true};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_EQ(controls.Line("SummaryLine")->text(), "0 files restored, 1 skipped.");
  EXPECT_TRUE(controls.Failures()->isVisible());
  EXPECT_EQ(controls.Failures()->toPlainText().toStdString(), "Skipped, owned by another user: " + planted);
  EXPECT_FALSE(testing::Exists(gone));
}

TEST_F(RestoreWindowTest, OpenMakesAReadOnlyCopyOfTheChosenVersionAndHandsItToTheDesktop) {
  BuildStorage();
  Open(storage);
  std::vector<QUrl> opened;
  window.SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  Select(report);
  controls.VersionList()->topLevelItem(1)->setSelected(true);
  controls.Button("Open")->click();
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && !opened.empty(); }));
  const std::string copy = opened.front().toLocalFile().toStdString();
  EXPECT_EQ(ReadFile(copy), "two");
  EXPECT_THAT(copy, ::testing::EndsWith(".txt"));
  EXPECT_THAT(copy, HasSubstr("report ("));
  struct stat status {};
  ASSERT_EQ(stat(copy.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0222, 0u);
  EXPECT_EQ(ReadFile(report), "three");
  std::filesystem::permissions(std::filesystem::path(copy).parent_path(), std::filesystem::perms::owner_all);
  std::filesystem::remove_all(std::filesystem::path(copy).parent_path());
}

TEST_F(RestoreWindowTest, AMissingStorageFolderIsSaidPlainlyInPlaceOfTheTree) {
  BuildStorage();
  const std::string nowhere = folder / "unplugged";
  Open(nowhere);
  EXPECT_TRUE(controls.StorageMissingLine()->isVisible());
  EXPECT_THAT(controls.StorageMissingLine()->text().toStdString(), HasSubstr(nowhere));
  EXPECT_FALSE(controls.Tree()->isVisible());
  // Nothing else that speaks of files stands beside the line, empty.
  EXPECT_FALSE(controls.VersionList()->isVisible());
  EXPECT_FALSE(controls.TimeBox()->isVisible());
  EXPECT_FALSE(controls.Button("Restore")->isEnabled());

  Open("");
  EXPECT_TRUE(controls.StorageMissingLine()->isVisible());
  EXPECT_THAT(controls.StorageMissingLine()->text().toStdString(), HasSubstr("No backup storage folder"));

  // Back: the tree again.
  Open(storage);
  EXPECT_FALSE(controls.StorageMissingLine()->isVisible());
  EXPECT_TRUE(controls.Tree()->isVisible());
  EXPECT_TRUE(controls.VersionList()->isVisible());
  EXPECT_TRUE(controls.TimeBox()->isVisible());
  EXPECT_NE(Item(report), nullptr);
}

// ---- The time in force ----

// A time picked for one file is the window's, not the file's: it stays when the user picks
// another, and the line beside the buttons, the question and the bold version all say so.
TEST_F(RestoreWindowTest, TheTimeInForceStaysAcrossSelectionsAndIsSaidUntilNewestResetsIt) {
  BuildStorage();
  Open(storage);
  Item(source + "/sub")->setExpanded(true);
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && Item(inner) != nullptr; }));
  Select(report);
  EXPECT_EQ(Line(), InForce(std::nullopt));
  EXPECT_FALSE(controls.Button("Newest")->isEnabled());
  EXPECT_EQ(BoldRow(), 0);

  controls.VersionList()->topLevelItem(1)->setSelected(true);  // t2
  EXPECT_EQ(window.ChosenTimeNs(), t2);
  EXPECT_EQ(Line(), InForce(t2));
  EXPECT_THAT(Line(), HasSubstr(Moment(t2)));
  EXPECT_EQ(BoldRow(), 1);
  EXPECT_TRUE(controls.Button("Newest")->isEnabled());

  // Another file: the same time, said as plainly, and its state then in bold.
  Select(inner);
  EXPECT_EQ(window.ChosenTimeNs(), t2);
  EXPECT_EQ(Line(), InForce(t2));
  EXPECT_EQ(BoldRow(), 0);
  prompter.answers = {false};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && prompter.questions.size() == 1; }));
  EXPECT_THAT(prompter.questions[0].toStdString(), HasSubstr("Put back inner.txt as it was at " + Moment(t2) + "?"));

  // Newest, in one click: the newest state again, for every selection after.
  controls.Button("Newest")->click();
  EXPECT_EQ(window.ChosenTimeNs(), std::nullopt);
  EXPECT_EQ(Line(), InForce(std::nullopt));
  EXPECT_FALSE(controls.Button("Newest")->isEnabled());
  Select(report);
  EXPECT_EQ(BoldRow(), 0);
  prompter.answers = {true};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished() && prompter.questions.size() == 2; }));
  EXPECT_THAT(prompter.questions[1].toStdString(), HasSubstr("Put back the newest state of report.txt?"));
  EXPECT_EQ(ReadFile(report), "three");

  // A file that did not exist at the time: no state of it in bold.
  ChooseMoment(t1);
  Select(gone);
  EXPECT_EQ(BoldRow(), -1);
}

struct QuestionCase {
  const char* what;
  std::vector<std::string> selected;  // below the watched folder
  bool atT2;                          // else the newest state
  std::string question;               // its start; %T stands for the time
};

// The selection, the time and the count the question is given; its wordings are tried on
// their own in the texts' table.
TEST_F(RestoreWindowTest, TheQuestionNamesWhatComesBackAndAsAtWhen) {
  BuildStorage();
  StoreCopy(source + "/sub/deep/leaf.txt", "leaf", t1);
  Open(storage);
  Item(source + "/sub")->setExpanded(true);
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && Item(source + "/sub/deep") != nullptr; }));
  Item(source + "/sub/deep")->setExpanded(true);
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && Item(source + "/sub/deep/leaf.txt") != nullptr; }));
  const QuestionCase cases[] = {
      {"one file, a time", {"report.txt"}, true, "Put back report.txt as it was at %T?"},
      {"two files of a folder", {"report.txt", "gone.txt"}, true, "Put back 2 files in documents as they were at %T?"},
      {"a folder", {""}, false, "Put back the newest state of 4 files in documents?"},
      {"files of two folders", {"sub/inner.txt", "sub/deep/leaf.txt"}, false,
       "Put back the newest state of 2 files in sub?"},
      {"a folder, one file in it then", {"sub/deep"}, true, "Put back 1 file in deep as it was at %T?"},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.what);
    controls.Tree()->clearSelection();
    for (const std::string& below : c.selected) Item(below.empty() ? source : source + "/" + below)->setSelected(true);
    ASSERT_TRUE(PumpUntil([&] { return window.Idle(); }));
    if (c.atT2) {
      controls.TimeBox()->setDateTime(QDateTime::fromMSecsSinceEpoch(t2 / 1'000'000));
    } else {
      controls.Button("Newest")->click();
    }
    prompter.questions.clear();
    prompter.answers = {false};
    controls.Button("Restore")->click();
    ASSERT_TRUE(PumpUntil([&] { return window.Idle() && prompter.questions.size() == 1; }));
    std::string expected = c.question;
    if (const auto at = expected.find("%T"); at != std::string::npos) expected.replace(at, 2, Moment(t2));
    EXPECT_THAT(prompter.questions[0].toStdString(), ::testing::StartsWith(expected));
  }
}

TEST_F(RestoreWindowTest, PreviousAndNextChangeStepThroughTheSelectionsMomentsAndStopAtTheEnds) {
  BuildStorage();
  Open(storage);
  Select(report);  // t3, t2, t1
  EXPECT_TRUE(controls.Button("Previous change")->isEnabled());
  EXPECT_FALSE(controls.Button("Next change")->isEnabled());  // the newest state: nothing after it

  struct Step {
    QPushButton* button;
    std::int64_t landsAt;
    int boldRow;
    bool previousOn;
    bool nextOn;
  };
  for (const Step& step : {Step{controls.Button("Previous change"), t2, 1, true, true},
                           Step{controls.Button("Previous change"), t1, 2, false, true},
                           Step{controls.Button("Next change"), t2, 1, true, true},
                           Step{controls.Button("Next change"), t3, 0, true, false}}) {
    SCOPED_TRACE(ui::TimeText(step.landsAt).toStdString());
    step.button->click();
    EXPECT_EQ(window.ChosenTimeNs(), step.landsAt);
    EXPECT_EQ(Line(), InForce(step.landsAt));
    EXPECT_EQ(BoldRow(), step.boldRow);
    EXPECT_EQ(controls.Button("Previous change")->isEnabled(), step.previousOn);
    EXPECT_EQ(controls.Button("Next change")->isEnabled(), step.nextOn);
  }

  // A folder steps through the changes of every file below it; a file with one state has
  // none to step to.
  const std::int64_t t0 = t1 - 600 * kNsPerSecond;
  StoreCopy(source + "/early.txt", "early", t0);
  Open(storage);
  Select(source);
  std::vector<std::int64_t> visited;
  while (controls.Button("Previous change")->isEnabled()) {
    controls.Button("Previous change")->click();
    visited.push_back(*window.ChosenTimeNs());
  }
  EXPECT_EQ(visited, (std::vector<std::int64_t>{t2, t1, t0}));
  Select(source + "/early.txt");
  EXPECT_EQ(window.ChosenTimeNs(), t0);
  EXPECT_FALSE(controls.Button("Previous change")->isEnabled());
  EXPECT_FALSE(controls.Button("Next change")->isEnabled());
  controls.Button("Newest")->click();
  EXPECT_FALSE(controls.Button("Previous change")->isEnabled());
  EXPECT_FALSE(controls.Button("Next change")->isEnabled());
}

// ---- Keys ----

TEST_F(RestoreWindowTest, EscapeClosesTheWindowWhereverTheFocusIs) {
  BuildStorage();
  for (QWidget* focus : std::vector<QWidget*>{controls.Tree(), controls.SearchBox(), controls.TimeBox(), controls.VersionList()}) {
    SCOPED_TRACE(focus->metaObject()->className());
    Open(storage);
    Select(report);
    window.activateWindow();
    focus->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(RestoreWindowTest, AKeyInTheDateBoxMovesTheSmallestUnitUnlessAnotherSectionWasChosen) {
  BuildStorage();
  Open(storage);
  const QDateTime start(QDate(2026, 12, 14), QTime(21, 17, 25));
  struct Case {
    Qt::FocusReason reason;
    Qt::Key key;
    QDateTime expected;
  };
  for (const Case& c : {Case{Qt::TabFocusReason, Qt::Key_Down, start.addSecs(-1)},
                        Case{Qt::BacktabFocusReason, Qt::Key_Down, start.addSecs(-1)},
                        Case{Qt::ShortcutFocusReason, Qt::Key_Up, start.addSecs(1)},
                        Case{Qt::OtherFocusReason, Qt::Key_PageDown, start.addSecs(-10)}}) {
    SCOPED_TRACE(c.reason);
    controls.TimeBox()->setDateTime(start);
    controls.Tree()->setFocus();
    QFocusEvent focusOut(QEvent::FocusOut, c.reason);
    QApplication::sendEvent(controls.Tree(), &focusOut);
    QFocusEvent focusIn(QEvent::FocusIn, c.reason);
    QApplication::sendEvent(controls.TimeBox(), &focusIn);
    QTest::keyClick(controls.TimeBox(), c.key);
    EXPECT_EQ(controls.TimeBox()->dateTime().toString(Qt::ISODate), c.expected.toString(Qt::ISODate));
  }
  // A section the user chose keeps its keys: the year moves by one year.
  controls.TimeBox()->setDateTime(start);
  controls.TimeBox()->setSelectedSection(QDateTimeEdit::YearSection);
  QTest::keyClick(controls.TimeBox(), Qt::Key_Down);
  EXPECT_EQ(controls.TimeBox()->dateTime().toString(Qt::ISODate), start.addYears(-1).toString(Qt::ISODate));
  // Typed: that second is in force, and said.
  EXPECT_EQ(Line(), InForce(window.ChosenTimeNs()));
  EXPECT_THAT(Line(), HasSubstr("2025"));
}

// ---- Nothing moves ----

// Where each control is in the window: texts that come and go must leave them all there.
std::map<std::string, QRect> Places(const RestoreWindow& window) {
  const RestoreWindowControls controls(window);
  std::map<std::string, QRect> places;
  const std::pair<const char*, QWidget*> placed[] = {
      {"search", controls.SearchBox()},
      {"time", controls.TimeBox()},
      {"newest", controls.Button("Newest")},
      {"previous", controls.Button("Previous change")},
      {"next", controls.Button("Next change")},
      {"changes", controls.Changes()},
      {"open", controls.Button("Open")},
      {"restore", controls.Button("Restore")},
      {"restore to", controls.Button("Restore to...")},
      {"close", controls.Button("Close")},
      {"cancel", controls.Button("Cancel")},
  };

  for (const auto& [name, control] : placed) places[name] = QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
  return places;
}

TEST_F(RestoreWindowTest, SummaryProgressAndFailuresComeAndGoWithoutMovingAControl) {
  BuildStorage();
  Open(storage);
  Select(report);
  QApplication::processEvents();
  const std::map<std::string, QRect> before = Places(window);
  auto settled = [&] {
    QApplication::processEvents();
    return Places(window);
  };

  controls.Line("SummaryLine")->setText("Nothing to restore: the selection held no file at that time.");
  EXPECT_EQ(settled(), before) << "a summary";
  controls.Line("SummaryLine")->setText(QString(400, 'x'));
  EXPECT_EQ(settled(), before) << "a summary wider than the window";
  EXPECT_EQ(controls.Line("SummaryLine")->height(), controls.Line("SummaryLine")->minimumSizeHint().height());
  controls.Line("SummaryLine")->clear();
  EXPECT_EQ(settled(), before) << "no summary";
  ChooseMoment(t1);
  EXPECT_EQ(settled(), before) << "a time in force";

  // A restore shows its progress while it goes: here while it waits for the answer about
  // a file changed since the window showed it.
  WriteSource(report, "changed since", NowNs() + 60 * kNsPerSecond);
  std::map<std::string, QRect> during;
  bool progressShown = false;
  prompter.whileAsking = [&] {
    prompter.whileAsking = [&] {
      during = settled();
      progressShown = controls.ProgressBar()->isVisible() && controls.Button("Cancel")->isVisible();
    };
  };
  prompter.answers = {true, false};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(during, before) << "during the restore";
  EXPECT_EQ(settled(), before) << "its summary";

  // One that fails lists its failures.
  const std::string elsewhere = folder / "elsewhere";
  std::filesystem::create_directories(elsewhere + "/report.txt/inside");
  prompter.folderChoices = {QString::fromStdString(elsewhere)};
  controls.Button("Restore to...")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  ASSERT_TRUE(controls.Failures()->isVisible());
  EXPECT_EQ(settled(), before) << "failures listed";
}

TEST_F(RestoreWindowTest, SearchResultsKeepEveryColumnInViewAndCutLongPathsAtTheirStart) {
  BuildStorage();
  const std::string deep = source + "/" + std::string(120, 'f') + "/" + std::string(120, 'g') + "/report-deep.txt";
  StoreCopy(deep, "deep", t2);
  Open(storage);
  QTest::keyClicks(controls.SearchBox(), "report");
  ASSERT_TRUE(PumpUntil([&] { return window.Idle() && Item(deep) != nullptr && Item(report) != nullptr; }));
  QApplication::processEvents();
  const QHeaderView* header = controls.Tree()->header();
  for (int column = 0; column < controls.Tree()->columnCount(); ++column) {
    SCOPED_TRACE(column);
    EXPECT_GE(header->sectionViewportPosition(column), 0);
    EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), controls.Tree()->viewport()->width());
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column) / 2);
  }
  // The changed time and the count are whole; the path is whole in the tooltip.
  EXPECT_GE(header->sectionSize(StoredFileTree::kChangedColumn),
            controls.Tree()->fontMetrics().horizontalAdvance(Item(deep)->text(StoredFileTree::kChangedColumn)));
  EXPECT_THAT(Item(deep)->toolTip(StoredFileTree::kNameColumn).toStdString(), ::testing::EndsWith(deep));
  EXPECT_EQ(controls.Tree()->textElideMode(), Qt::ElideLeft);  // the file's name stays
}

// ---- After a restore ----

// The backup takes its copy of a file put back in place a moment after the restore: then
// the window shows that copy as the newest, at the top, with its size.
TEST_F(RestoreWindowTest, TheBackupsCopyOfARestoredFileShowsAsItsNewestStateOnceTaken) {
  BuildStorage();
  Open(storage);
  Select(report);
  ChooseMoment(t1);
  prompter.answers = {true};
  controls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
  ASSERT_EQ(ReadFile(report), "one");

  // The restore made what it put back the storage folder's newest state, from the moment
  // it did; the copy it replaced there is a version. A backup run's end reads it again.
  const std::optional<StoredFile> stored = StorageCatalog(storage).FindFile(report);
  ASSERT_TRUE(stored.has_value());
  const std::int64_t backedUp = stored->versions.front().heldFromNs;
  window.StorageFolderChanged();
  ASSERT_TRUE(PumpUntil([&] { return window.Idle(); }));
  EXPECT_EQ(Item(report)->text(StoredFileTree::kSizeColumn), "3 bytes");
  EXPECT_EQ(Item(report)->text(StoredFileTree::kChangedColumn).toStdString(), Text(backedUp));
  ASSERT_EQ(controls.VersionList()->topLevelItemCount(), 4);
  EXPECT_EQ(VersionRow(0), (std::vector<std::string>{Text(backedUp) + " (newest)", "3 bytes", Text(t1)}));
  EXPECT_EQ(NewestRows(), std::vector<int>{0});
  EXPECT_EQ(controls.Changes()->count(), 4);

  // A new opening reads everything anew, and nothing again for the restores before it.
  Open(storage);
  window.StorageFolderChanged();
  EXPECT_TRUE(window.Idle());
}

// ---- Questions that wait ----

// Asks without waiting, as the desktop's message boxes do: the answer comes later, from
// the event loop, and nothing may have waited for it inside a call.
class LaterPrompter : public ScriptedPrompter {
 public:
  bool Confirm(QWidget*, const QString& question) override {
    ADD_FAILURE() << "asked in a nested loop: " << question.toStdString();
    return false;
  }
  void Ask(QWidget*, const QString& question, std::function<void(bool)> answered) override {
    questions.push_back(question);
    open = std::move(answered);
  }
  void Answer(bool yes) {
    auto answered = std::move(open);
    open = nullptr;
    answered(yes);
  }
  std::function<void(bool)> open;
};

TEST_F(RestoreWindowTest, WhileAQuestionIsOpenTheWindowGoesOnAndTheRestoreWaitsForTheAnswer) {
  LaterPrompter later;
  RestoreService askingService;
  RestoreWindow asking{askingService, &later};
  const RestoreWindowControls askingControls(asking);
  BuildStorage();
  asking.ShowFolders(storage, {source});
  asking.show();
  ASSERT_TRUE(PumpUntil([&] { return asking.Idle(); }));
  WriteSource(report, "mine, changed after the window showed it", NowNs() + 60 * kNsPerSecond);
  askingControls.Tree()->clearSelection();
  asking.ItemOf(report)->setSelected(true);
  ASSERT_TRUE(PumpUntil([&] { return asking.Idle(); }));
  askingControls.VersionList()->topLevelItem(1)->setSelected(true);  // t2
  askingControls.Button("Restore")->click();
  ASSERT_TRUE(PumpUntil([&] { return later.open != nullptr; }));
  EXPECT_FALSE(askingControls.Button("Restore")->isEnabled());
  later.Answer(true);

  // The changed file: the restore waits on its thread while this one goes on.
  ASSERT_TRUE(PumpUntil([&] { return later.open != nullptr && later.questions.size() == 2; }));
  EXPECT_THAT(later.questions[1].toStdString(), HasSubstr(report));
  EXPECT_TRUE(asking.Service().Restoring());
  askingControls.Tree()->clearSelection();
  asking.ItemOf(gone)->setSelected(true);
  QApplication::processEvents();
  EXPECT_THAT(askingControls.Line("VersionsTitle")->text().toStdString(), HasSubstr("gone.txt"));
  EXPECT_EQ(ReadFile(report), "mine, changed after the window showed it");
  later.Answer(true);
  ASSERT_TRUE(PumpUntil([&] { return !asking.Service().Restoring(); }));
  EXPECT_EQ(ReadFile(report), "two");
  EXPECT_EQ(askingControls.Line("SummaryLine")->text(), "1 file restored.");
}

// ---- The ways to the window ----

class RestoreWindowOpeningTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  // The restore windows there are.
  static std::vector<RestoreWindow*> RestoreWindows() {
    std::vector<RestoreWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<RestoreWindow*>(widget)) windows.push_back(window);
    return windows;
  }
  TempFolder folder;
  ScriptedPrompter prompter;
  WindowUnderTest form;
};

TEST_F(RestoreWindowOpeningTest, TheButtonAndTheTrayItemOpenTheOneWindowOverTheStorageFolderInEffect) {
  const std::string storage = folder / "storage";
  const std::string watched = folder / "watched";
  std::filesystem::create_directories(storage + watched);
  std::filesystem::create_directories(watched);
  WriteFile(storage + watched + "/kept.txt", "kept");
  WriteFile(folder / "data/folders.dat", watched + "\r\n");
  form.Create({folder / "data", false, nullptr, &prompter});
  form.Controls().StorageFolderEdit()->setText(QString::fromStdString(storage));

  ASSERT_TRUE(RestoreWindows().empty());
  form.Controls().RestoreButton()->click();
  ASSERT_EQ(RestoreWindows().size(), 1u);
  RestoreWindow* opened = RestoreWindows()[0];
  EXPECT_TRUE(opened->isVisible());
  ASSERT_TRUE(PumpUntil([&] { return opened->Idle() && opened->ItemOf(watched + "/kept.txt") != nullptr; }));

  opened->close();
  QAction* trayItem = form.Controls().MenuItem("Restore...");
  ASSERT_NE(trayItem, nullptr);
  trayItem->trigger();
  EXPECT_EQ(RestoreWindows(), std::vector<RestoreWindow*>{opened});
  EXPECT_TRUE(opened->isVisible());
}

}  // namespace
}  // namespace replivo
