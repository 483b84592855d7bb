// Every text the window shows fits its widget: nothing cut, nothing elided. Run once at
// scale 1 and once at QT_SCALE_FACTOR=2, with only the fonts a fresh Debian machine has
// (the test's font configuration), where the window's Arial falls back to DejaVu Sans.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RestoreWindowControls.h"
#include "WindowTestSupport.h"
#include "engine/DefaultExclusions.h"
#include "engine/PathMapping.h"
#include "engine/StatusTexts.h"
#include "support/TempFolder.h"
#include "support/PumpUntil.h"
#include "ui/BackupCheckPanel.h"
#include "ui/ExclusionsDialog.h"
#include "ui/OneLineLabel.h"
#include "ui/QueueViewer.h"
#include "ui/RestoreTexts.h"
#include "ui/RestoreWindow.h"
#include "ui/StatusLines.h"

namespace replivo {
namespace {

using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;

QString Describe(const QWidget* widget, const QString& text) {
  return QString("%1 \"%2\" (%3x%4)")
      .arg(widget->metaObject()->className(), text)
      .arg(widget->width())
      .arg(widget->height());
}

// The room a line edit gives its text, as QLineEdit itself computes it.
QRect LineEditTextRoom(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  return contents.marginsRemoved(edit->textMargins());
}

int LineEditTextWidth(const QLineEdit* edit) {
  constexpr int kLineEditHorizontalMargin = 2;  // QLineEdit's own, on each side
  return LineEditTextRoom(edit).width() - 2 * kLineEditHorizontalMargin;
}

// QLineEdit centres its text on a line as high as the text's glyph boxes, where they are
// higher than the font's line, and clips what leaves its room. A face whose boxes are far
// higher than its letters (a math font) puts the whole text, the selection and the cursor
// above the box, and only the prompt, centred on its own, shows.
QString LineEditHeightMisfit(const QLineEdit* edit, const QString& text) {
  const QFontMetrics metrics = edit->fontMetrics();
  const int lineHeight = std::max(metrics.boundingRect(text).height(), metrics.height());
  const int room = LineEditTextRoom(edit).height();
  if (lineHeight <= room) return {};
  return Describe(edit, text) + QString(" sets its text on a line %1 high in %2").arg(lineHeight).arg(room);
}

// Why a text does not fit its widget, or nothing when it fits.
QString Misfit(const QWidget* widget) {
  if (const auto* line = dynamic_cast<const OneLineLabel*>(widget)) {
    // Cuts a long path by design, and holds the whole in its tooltip: its one line must
    // show whole letters. Lines that must not be cut are checked on their own.
    if (line->fontMetrics().height() > line->contentsRect().height())
      return Describe(line, line->text()) + QString(" needs %1 high").arg(line->fontMetrics().height());
    return {};
  }
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (label->text().trimmed().isEmpty() || !label->pixmap().isNull()) return {};
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
      const int needed = label->heightForWidth(label->width());
      if (needed > label->height()) return Describe(label, label->text()) + QString(" needs %1 high").arg(needed);
      return {};
    }
    const QSize needed = label->sizeHint();
    if (needed.width() > label->width() || label->fontMetrics().height() > room.height())
      return Describe(label, label->text()) + QString(" needs %1x%2").arg(needed.width()).arg(needed.height());
    return {};
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    if (button->text().isEmpty()) return {};
    const QSize needed = button->sizeHint();
    if (needed.width() > button->width() || needed.height() > button->height())
      return Describe(button, button->text()) + QString(" needs %1x%2").arg(needed.width()).arg(needed.height());
    return {};
  }
  if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
    // Sized for its longest choice: any choice may be the one shown.
    const QSize needed = box->sizeHint();
    if (needed.width() > box->width() || needed.height() > box->height())
      return Describe(box, box->currentText()) + QString(" needs %1x%2").arg(needed.width()).arg(needed.height());
    return {};
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
    // A typed path longer than the box scrolls in it, as in any line edit; the prompt must fit.
    if (!edit->text().isEmpty()) return LineEditHeightMisfit(edit, edit->text());
    const QString text = edit->placeholderText();
    if (const QString misfit = LineEditHeightMisfit(edit, text); !misfit.isEmpty()) return misfit;
    const int needed = edit->fontMetrics().horizontalAdvance(text);
    if (needed > LineEditTextWidth(edit) || edit->fontMetrics().height() > edit->contentsRect().height())
      return Describe(edit, text) + QString(" needs %1 wide").arg(needed);
    return {};
  }
  return {};
}

// The misfits among the visible widgets of a top-level window.
std::vector<std::string> MisfitsIn(const QWidget* window) {
  std::vector<std::string> misfits;
  auto check = [&](const QWidget* widget) {
    if (!widget->isVisible()) return;
    const QString misfit = Misfit(widget);
    if (!misfit.isEmpty()) misfits.push_back(misfit.toStdString());
  };
  check(window);
  for (const QWidget* widget : window->findChildren<QWidget*>()) check(widget);
  return misfits;
}

class TextFitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    std::filesystem::create_directories(folder / "storage");
    form.Create({dataFolder, false, &settings, &prompter});
    form->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    form->Shutdown();
    form.reset();
  }

  TempFolder folder;
  std::string dataFolder = folder / "data";
  ProgramSettings settings;
  ScriptedPrompter prompter;
  WindowUnderTest form;
  // The window's controls, found anew for the window there is now.
  testing::MainWindowControls ui() const { return form.Controls(); }
};

TEST_F(TextFitTest, TheFontsAreTheOnesAFreshMachineHas) {
  // Otherwise the other cases prove nothing about the default font.
  EXPECT_EQ(QFontInfo(form->font()).family(), "DejaVu Sans");
}

TEST_F(TextFitTest, EveryTextOfTheMainWindowFitsAtRest) {
  EXPECT_EQ(MisfitsIn(form.get()), std::vector<std::string>{});
}

TEST_F(TextFitTest, EveryTextFitsWhileFilesAreCopiedAndFoldersScanned) {
  ui().StorageFolderEdit()->setText(QString::fromStdString(folder / "storage"));
  ui().ProgressPanel()->show();
  ui().ProgressBar()->Restart(5212);
  ui().ProgressBar()->SetPosition(1216);
  ui().CurrentFileLine()->setText("Copying files...");
  ui().ScanPanel()->show();
  ui().QueueLine()->setText("888888 (888.88 Gb)");
  ui().CounterLine()->setText("Files processed: 8,888,888 (888.88 Gb)");
  QApplication::processEvents();
  EXPECT_EQ(MisfitsIn(form.get()), std::vector<std::string>{});
}

TEST_F(TextFitTest, EveryStorageFolderWarningFitsBesideItsBox) {
  ui().StorageFolderEdit()->setText(QString::fromStdString(folder / "not-yet-there"));
  QApplication::processEvents();
  EXPECT_EQ(MisfitsIn(form.get()), std::vector<std::string>{});
}

// How many pixels of the line edit's text room, as drawn, stand apart from its base colour.
int PixelsApartFromBase(QLineEdit* edit) {
  const QImage drawn = edit->grab().toImage();
  const qreal density = drawn.devicePixelRatio();
  const QRect room = LineEditTextRoom(edit);
  const QRect pixels = QRect(QPoint(qRound(room.left() * density), qRound(room.top() * density)),
                             QPoint(qRound((room.right() + 1) * density) - 1, qRound((room.bottom() + 1) * density) - 1))
                           .intersected(drawn.rect());
  const int base = qGray(edit->palette().color(QPalette::Base).rgb());
  int apart = 0;
  for (int y = pixels.top(); y <= pixels.bottom(); ++y)
    for (int x = pixels.left(); x <= pixels.right(); ++x)
      if (std::abs(qGray(drawn.pixel(x, y)) - base) > 96) ++apart;
  return apart;
}

// The box shows its path, and the selection over it, inside its frame; a face whose glyph
// boxes outgrew the box once left it showing nothing but its prompt.
TEST_F(TextFitTest, TheStorageFolderBoxDrawsItsPathInsideItsFrame) {
  QLineEdit* box = ui().StorageFolderEdit();
  // No blinking cursor in the counts.
  box->clearFocus();
  box->clear();
  box->setPlaceholderText({});
  QApplication::processEvents();
  ASSERT_EQ(PixelsApartFromBase(box), 0);
  box->setText(QString::fromStdString(folder / "storage"));
  QApplication::processEvents();
  const int inked = PixelsApartFromBase(box);
  // Far more than a cursor's line: letters across the box.
  EXPECT_GT(inked, 4 * LineEditTextRoom(box).height());
  box->selectAll();
  QApplication::processEvents();
  // The selection fills the line behind the letters.
  EXPECT_GT(PixelsApartFromBase(box), inked);
}

// The folder in effect has gone (an unplugged drive): the note that it is waited for.
TEST_F(TextFitTest, TheNoteForAStorageFolderThatWentAwayFits) {
  const std::string gone = folder / "storage";
  ui().StorageFolderEdit()->setText(QString::fromStdString(gone));
  std::filesystem::remove(gone);
  form.Engine().Do(commands::StartCloneRun{RunOrigin::User});
  QApplication::processEvents();
  ASSERT_TRUE(ui().StorageFolderNote()->isVisible());
  EXPECT_TRUE(ui().StorageFolderNote()->text().contains("not available"));
  EXPECT_TRUE(form->rect().contains(testing::MainWindowControls::PlaceInWindow(ui().StorageFolderNote())));
  // The status line names the folder's whole path, which may be longer than any line.
  EXPECT_EQ(Misfit(ui().StorageFolderNote()).toStdString(), "");
}

// A paused run with a long queue says so on the status line, and the close question says
// what Yes does.
TEST_F(TextFitTest, ThePausedStatusFits) {
  ui().StatusLine()->setText(QString(texts::kPausedBefore) + "8,888,888" + texts::kPausedAfter);
  ui().CloneButton()->setText("Pausing...");
  ui().ScanStatusLine()->setText(texts::kCopyingPaused);
  QApplication::processEvents();
  EXPECT_EQ(MisfitsIn(form.get()), std::vector<std::string>{});
}

// Folders that could not be watched, hundreds of thousands of them, are named on the
// status line in full.
TEST_F(TextFitTest, TheUnwatchedFoldersStatusFits) {
  ui().StatusLine()->setText(StatusLines::UnwatchedText({888888, true, true, std::chrono::minutes(5)}));
  QApplication::processEvents();
  EXPECT_EQ(MisfitsIn(form.get()), std::vector<std::string>{});
}

TEST_F(TextFitTest, TheHelpPanelsShowEveryLine) {
  ui().SensitivityHelpButton()->click();
  ui().QuickTips()->show();
  ui().QuickTips()->raise();
  for (QFrame* panel : {ui().SensitivityHelp(), ui().QuickTips()}) {
    for (QFrame* other : {ui().SensitivityHelp(), ui().QuickTips()}) other->setVisible(other == panel);
    QApplication::processEvents();
    EXPECT_EQ(MisfitsIn(form.get()), std::vector<std::string>{});
    // The panel holds all it lays out: no line is pushed below its edge.
    EXPECT_GE(panel->height(), panel->layout()->minimumSize().height()) << panel->objectName().toStdString();
    EXPECT_TRUE(form->rect().contains(panel->geometry())) << panel->objectName().toStdString();
    panel->hide();
  }
}

// The versions' row: the box, the age and the restore button side by side, none over
// another, inside the options card and clear of the rows above and below.
TEST_F(TextFitTest, TheVersionsRowFitsBetweenItsNeighbours) {
  const testing::MainWindowControls controls = form.Controls();
  const auto inWindow = &testing::MainWindowControls::PlaceInWindow;
  const std::vector<QWidget*> row = {controls.KeepVersionsBox(), controls.VersionAgeBox(), controls.RestoreButton()};
  const std::vector<QWidget*> neighbours = {controls.AutostartBox(), controls.StartMinimizedBox(),
                                            controls.StorageFolderEdit(), controls.StorageLabel()};
  const QRect optionsCard(326, 79, 430, 142);
  for (std::size_t i = 0; i < row.size(); ++i) {
    EXPECT_TRUE(optionsCard.contains(inWindow(row[i]))) << i;
    for (QWidget* neighbour : neighbours) EXPECT_FALSE(inWindow(row[i]).intersects(inWindow(neighbour))) << i;
    for (std::size_t j = i + 1; j < row.size(); ++j) EXPECT_FALSE(inWindow(row[i]).intersects(inWindow(row[j]))) << i << "," << j;
  }
}

// "Exclusions..." stands at the options card's top right, in the column of "Restore..." at
// its bottom right, clear of the options beside it.
TEST_F(TextFitTest, TheExclusionsButtonStandsInTheColumnOfRestoreClearOfItsNeighbours) {
  const testing::MainWindowControls controls = form.Controls();
  const auto inWindow = &testing::MainWindowControls::PlaceInWindow;
  const QRect button = inWindow(controls.ExclusionsButton());
  const QRect restore = inWindow(controls.RestoreButton());
  EXPECT_TRUE(QRect(326, 79, 430, 142).contains(button));
  EXPECT_EQ(button.left(), restore.left());
  EXPECT_EQ(button.width(), restore.width());
  for (QWidget* neighbour : std::vector<QWidget*>{controls.RealTimeBox(), controls.SensitivityBox(),
                                                  controls.SensitivityHelpButton(), controls.ChangedOnlyBox(),
                                                  controls.ResetMarkBox()}) {
    EXPECT_FALSE(button.intersects(inWindow(neighbour))) << neighbour->metaObject()->className();
  }
}

TEST_F(TextFitTest, EveryTextOfTheExclusionsDialogFits) {
  // The longest answer: a long folder, named by a long line.
  const std::string excluded = folder / "a watched folder with a long name/and another folder below it";
  form.Engine().Settings().AddFolder(folder / "a watched folder with a long name");
  std::vector<std::string> lines = form.Engine().Settings().ExclusionLines();
  lines.push_back(FolderLine(excluded));
  form.Engine().Settings().SetExclusionLines(lines);
  ExclusionsDialog& dialog = form->ExclusionsWindow();
  dialog.show();
  dialog.Check().SetPath(QString::fromStdString(excluded + "/and a file in it.txt"));
  QApplication::processEvents();
  ASSERT_TRUE(dialog.Check().Answer().startsWith("Not backed up: the folder ")) << dialog.Check().Answer().toStdString();
  EXPECT_EQ(MisfitsIn(&dialog), std::vector<std::string>{});
  // Nothing is squeezed below the room its layout asks for, and the dialog is no larger
  // than the screen, unless the screen is smaller than that room.
  EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width());
  EXPECT_GE(dialog.height(), dialog.minimumSizeHint().height());
  const QRect room = dialog.screen()->availableGeometry();
  EXPECT_LE(dialog.width(), std::max(room.width(), dialog.minimumSizeHint().width()));
}

TEST_F(TextFitTest, EveryTextOfTheRestoreWindowFits) {
  RestoreService service;
  RestoreWindow restore(service, nullptr);
  const testing::RestoreWindowControls controls(restore);
  restore.ShowFolders(folder / "unplugged", {folder / "documents"});
  restore.show();
  ASSERT_TRUE(testing::PumpUntil([&] { return restore.Idle(); }));
  ASSERT_TRUE(controls.StorageMissingLine()->isVisible());
  controls.ProgressBar()->show();
  controls.Button("Cancel")->show();
  controls.Line("SummaryLine")->setText(ui::RestoreSummaryText({8888, 888, 888, {}, true}));
  QApplication::processEvents();
  EXPECT_EQ(MisfitsIn(&restore), std::vector<std::string>{});
  // Nothing is squeezed below the room its layout asks for.
  EXPECT_GE(restore.width(), restore.minimumSizeHint().width());
  EXPECT_GE(restore.height(), restore.minimumSizeHint().height());
  // A new window is no larger than the screen, unless the screen is smaller than the
  // least its files' view needs.
  const RestoreWindow fresh(service, nullptr);
  const QRect room = fresh.screen()->availableGeometry();
  EXPECT_LE(fresh.width(), std::max(room.width(), fresh.minimumSizeHint().width()));
  EXPECT_LE(fresh.height(), std::max(room.height(), fresh.minimumSizeHint().height()));
}

// With files: the time in force said in its longest form (a year to name, a long day and
// month) beside the buttons, and a restore's summary with its progress.
TEST_F(TextFitTest, EveryTextOfTheRestoreWindowFitsWithAFileAndATimeChosen) {
  const std::string source = folder / "documents";
  const std::string storage = folder / "storage";
  const std::string file = source + "/report.txt";
  const std::string copy = MapToStorage(storage, file).targetText;
  std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
  std::filesystem::create_directories(source);
  testing::WriteFile(copy, "now");
  testing::WriteFile(file, "now");
  RestoreService service;
  RestoreWindow restore(service, nullptr);
  const testing::RestoreWindowControls controls(restore);
  restore.ShowFolders(storage, {source});
  restore.show();
  ASSERT_TRUE(testing::PumpUntil([&] { return restore.Idle() && restore.ItemOf(file) != nullptr; }));
  restore.ItemOf(file)->setSelected(true);
  ASSERT_TRUE(testing::PumpUntil([&] { return restore.Idle(); }));
  // Wednesday 30 September, at 22:58:58, in a year that is not this one.
  const QDateTime longest(QDate(QDate::currentDate().year() - 1, 9, 30), QTime(22, 58, 58));
  controls.TimeBox()->setDateTime(longest);
  controls.Line("SummaryLine")->setText(ui::RestoreSummaryText({8888, 888, 888, {}, true}));
  QApplication::processEvents();
  EXPECT_EQ(MisfitsIn(&restore), std::vector<std::string>{});
  for (const char* name : {"TimeInForceLine", "SummaryLine", "VersionsTitle"}) {
    const OneLineLabel* line = controls.Line(name);
    EXPECT_EQ(line->ShownText(), line->text()) << line->text().toStdString();
  }
  EXPECT_THAT(controls.Line("TimeInForceLine")->text().toStdString(),
              ::testing::HasSubstr(longest.toString("yyyy").toStdString()));
  controls.ProgressBar()->show();
  controls.Button("Cancel")->show();
  controls.Line("SummaryLine")->setText("Restoring " + QString::fromStdString(file));
  QApplication::processEvents();
  EXPECT_EQ(MisfitsIn(&restore), std::vector<std::string>{});
}

TEST_F(TextFitTest, TheBackgroundIsDrawnForTheScreensPixelDensity) {
  // Otherwise a scaled screen blows a 1x bitmap up and the header and captions turn blurry.
  const QPixmap background = ui().Background()->pixmap();
  const qreal density = form->devicePixelRatioF();
  EXPECT_EQ(density, qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? 2.0 : 1.0);
  EXPECT_EQ(background.devicePixelRatio(), density);
  EXPECT_EQ(background.size(), ui().Background()->size() * density);
}

TEST_F(TextFitTest, TheQueueViewerFitsWithFilesAndEmpty) {
  std::vector<std::string> queued = {"/home/user/Documents/report.odt", "/home/user/Pictures/holiday.jpg"};
  QueueViewer viewer([&] { return QueueViewer::Contents{queued, 0}; });
  viewer.ShowQueue();
  QApplication::processEvents();
  EXPECT_EQ(MisfitsIn(&viewer), std::vector<std::string>{});
  queued.clear();
  viewer.ShowQueue();
  QApplication::processEvents();
  EXPECT_EQ(MisfitsIn(&viewer), std::vector<std::string>{});
}

}  // namespace
}  // namespace replivo
