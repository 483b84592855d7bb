// The main window from the keyboard and through a screen reader: every control has a name
// and the role of what it does, Tab reaches every control in reading order, the folder
// list included, and Delete there removes the selected folders once the user agrees.
#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "support/TempFolder.h"
#include "ui/FolderListPanel.h"

namespace replivo {
namespace {

using ::testing::ElementsAre;
using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;

// What a user acts on, and a screen reader must therefore name.
bool IsControl(QAccessible::Role role) {
  static const std::set<QAccessible::Role> controls = {
      QAccessible::PushButton,   QAccessible::CheckBox,     QAccessible::RadioButton, QAccessible::ComboBox,
      QAccessible::EditableText, QAccessible::List,         QAccessible::ListItem,    QAccessible::Link,
      QAccessible::ButtonMenu,   QAccessible::ButtonDropDown, QAccessible::SpinBox,   QAccessible::Slider,
      QAccessible::Tree,         QAccessible::Table,        QAccessible::PageTab};
  return controls.count(role) > 0;
}

std::string Describe(QAccessibleInterface* node) {
  QObject* object = node->object();
  const QString kind = object != nullptr ? object->metaObject()->className() : QString("(item)");
  return kind.toStdString() + " role " + std::to_string(node->role()) + " \"" + node->text(QAccessible::Name).toStdString() +
         "\"";
}

// Every control below the node that a screen reader could not name.
void CollectNameless(QAccessibleInterface* node, std::vector<std::string>& nameless, int& controls) {
  for (int index = 0; index < node->childCount(); ++index) {
    QAccessibleInterface* child = node->child(index);
    if (child == nullptr) continue;
    if (IsControl(child->role())) {
      ++controls;
      if (child->text(QAccessible::Name).trimmed().isEmpty()) nameless.push_back(Describe(child));
    }
    CollectNameless(child, nameless, controls);
  }
}

class WindowAccessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  void TearDown() override {
    if (form) {
      form->Shutdown();
      form.reset();
    }
  }
  void CreateWithFolders(int count) {
    form.Create({dataFolder, false, &settings, &prompter});
    for (int index = 0; index < count; ++index) {
      const std::string watched = folder / ("watched" + std::to_string(index));
      std::filesystem::create_directories(watched);
      form.Engine().Do(commands::AddFolder{watched});
      folders.push_back(watched);
    }
  }
  std::vector<std::string> Listed() const { return form.Engine().Settings().Folders(); }
  // Shown and active, so that the keyboard reaches it.
  void ShowActive() {
    form->ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  TempFolder folder;
  std::string dataFolder = folder / "data";
  ProgramSettings settings;
  ScriptedPrompter prompter;
  WindowUnderTest form;
  std::vector<std::string> folders;
  testing::MainWindowControls ui() const { return form.Controls(); }
};

TEST_F(WindowAccessTest, EveryControlInTheAccessibilityTreeHasAName) {
  CreateWithFolders(2);
  ShowActive();
  // Every part that can be shown is shown: the log, the progress, the panels over the picture.
  ui().ShowLogButton()->click();
  ui().ProgressPanel()->show();
  ui().ScanPanel()->show();
  ui().SensitivityHelp()->show();
  ui().QuickTips()->show();
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(form.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(QAccessible::Name), "Replivo");

  std::vector<std::string> nameless;
  int controls = 0;
  CollectNameless(root, nameless, controls);
  EXPECT_THAT(nameless, ::testing::IsEmpty());
  // The buttons, the boxes, the list and its two rows, the storage box, the log.
  EXPECT_GE(controls, 30);
}

// What Tab reaches is a control, named, with the role of what it does: a link that a
// label drew would be read as text, and could not be pressed.
TEST_F(WindowAccessTest, TabReachesEveryControlInReadingOrderAndComesBack) {
  CreateWithFolders(1);
  ShowActive();
  ui().AddFolderButton()->setFocus(Qt::TabFocusReason);
  std::vector<std::string> reached;
  for (int press = 0; press < 40; ++press) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(focused);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(IsControl(node->role())) << Describe(node);
    // A combo box reads out its choice as its name; its own name tells it apart here.
    const QString read = node->text(QAccessible::Name);
    EXPECT_FALSE(read.trimmed().isEmpty()) << Describe(node);
    const std::string name = (focused->accessibleName().isEmpty() ? read : focused->accessibleName()).toStdString();
    if (!reached.empty() && name == reached.front()) break;
    reached.push_back(name);
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  EXPECT_THAT(reached,
              ElementsAre("Add folder", "Remove folder", "Save", "Open", "Monitor list", "Real-time scanning and cloning:",
                          "Scan sensitivity", "Scan sensitivity help", "Clone changed files only",
                          std::string(platform::ResetChangeMarkCaption()), std::string(platform::StartAtLogonCaption()),
                          "Start minimized", "Keep earlier versions", "Versions kept", "Restore...", "Exclusions...",
                          "Backup storage directory", "Choose storage directory", "Open storage directory", "Scan folders",
                          "Clone", "View files", "Clear queue", "show log", "reset counter", "Replivo web site",
                          "Minimize to tray", "Close program"));
}

TEST_F(WindowAccessTest, DeleteInTheFolderListRemovesTheSelectedFoldersOnceTheUserAgrees) {
  CreateWithFolders(3);
  ShowActive();
  QListWidget* list = ui().FolderList();
  list->setFocus(Qt::TabFocusReason);
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);

  prompter.answers = {false};
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_THAT(prompter.questions, ElementsAre("Remove 2 folders from the monitor list? Their backup copies are kept."));
  EXPECT_EQ(Listed(), folders);

  prompter.answers = {true};
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_THAT(Listed(), ElementsAre(folders[1]));
  EXPECT_EQ(list->count(), 1);

  // One folder is named; with none selected nothing is asked.
  list->item(0)->setSelected(true);
  prompter.answers = {false};
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(prompter.questions.back(),
            "Remove \"" + QString::fromStdString(folders[1]) + "\" from the monitor list? Its backup copies are kept.");
  list->clearSelection();
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(prompter.questions.size(), 3u);
  EXPECT_THAT(Listed(), ElementsAre(folders[1]));
}

// The panels over the picture close as dialogs do.
TEST_F(WindowAccessTest, EscapeClosesTheHelpPanelsAndTheirCloseLinkTakesTheKeyboard) {
  CreateWithFolders(0);
  ShowActive();
  ui().SensitivityHelpButton()->click();
  QFrame* help = ui().SensitivityHelp();
  ASSERT_TRUE(help->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), ui().CloseLinkOf(help));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(help->isHidden());

  ui().SensitivityHelpButton()->click();
  ASSERT_TRUE(help->isVisible());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_TRUE(help->isHidden());
}

}  // namespace
}  // namespace replivo
