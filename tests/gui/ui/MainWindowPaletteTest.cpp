// The main window stays readable whatever palette the desktop gives it: every text it
// shows stands out from what lies under it, with the default palette and with a dark one
// (as qt6ct's "darker" scheme gives Fusion).
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;

// The relative luminance of a colour, as the contrast rules of the web define it.
double Luminance(QRgb pixel) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

// The contrast between the darkest and the lightest pixel of the place: the text and what
// lies under it. Light text on a light panel comes out near 1.
double ContrastIn(const QImage& image, const QRect& place) {
  double darkest = 1.0;
  double lightest = 0.0;
  const QRect inside = place.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const double luminance = Luminance(image.pixel(x, y));
      darkest = std::min(darkest, luminance);
      lightest = std::max(lightest, luminance);
    }
  }
  return (lightest + 0.05) / (darkest + 0.05);
}

// A dark scheme as a dark desktop theme gives it: dark surfaces, light text.
QPalette DarkPalette() {
  QPalette dark;
  const QColor surface(53, 53, 53);
  const QColor base(42, 42, 42);
  const QColor text(238, 238, 238);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    dark.setColor(group, QPalette::Window, surface);
    dark.setColor(group, QPalette::WindowText, text);
    dark.setColor(group, QPalette::Base, base);
    dark.setColor(group, QPalette::AlternateBase, surface);
    dark.setColor(group, QPalette::Text, text);
    dark.setColor(group, QPalette::PlaceholderText, QColor(160, 160, 160));
    dark.setColor(group, QPalette::Button, surface);
    dark.setColor(group, QPalette::ButtonText, text);
    dark.setColor(group, QPalette::ToolTipBase, base);
    dark.setColor(group, QPalette::ToolTipText, text);
    dark.setColor(group, QPalette::Light, QColor(80, 80, 80));
    dark.setColor(group, QPalette::Midlight, QColor(66, 66, 66));
    dark.setColor(group, QPalette::Mid, QColor(40, 40, 40));
    dark.setColor(group, QPalette::Dark, QColor(30, 30, 30));
    dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(group, QPalette::HighlightedText, Qt::black);
  }
  return dark;
}

struct Scheme {
  const char* name;
  bool dark;
};

class WindowPaletteTest : public ::testing::TestWithParam<Scheme> {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  void SetUp() override {
    savedPalette_ = QApplication::palette();
    savedStyle_ = QApplication::style()->name();
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    if (GetParam().dark) QApplication::setPalette(DarkPalette());
  }
  void TearDown() override {
    if (form) {
      form->Shutdown();
      form.reset();
    }
    QApplication::setPalette(savedPalette_);
    QApplication::setStyle(QStyleFactory::create(savedStyle_));
  }

  TempFolder folder;
  std::string dataFolder = folder / "data";
  ProgramSettings settings;
  ScriptedPrompter prompter;
  WindowUnderTest form;

 private:
  QPalette savedPalette_;
  QString savedStyle_;
};

// Where a control's own text is drawn, in the window's picture: a check box's words
// without its box, a list's first row.
QRect TextPlace(const QWidget* control) {
  QRect place = testing::MainWindowControls::PlaceInWindow(control);
  if (const auto* box = dynamic_cast<const QCheckBox*>(control)) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect words = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    return words.translated(place.topLeft());
  }
  if (const auto* list = dynamic_cast<const QListWidget*>(control)) {
    const QRect row = list->visualItemRect(list->item(0));
    return row.translated(list->viewport()->mapTo(list->window(), QPoint(0, 0)));
  }
  if (const auto* log = dynamic_cast<const QPlainTextEdit*>(control)) {
    const QRect line(0, 0, std::min(300, log->viewport()->width()), log->fontMetrics().height() + 4);
    return line.translated(log->viewport()->mapTo(log->window(), QPoint(0, 0)));
  }
  // Frames and borders are no text: only what lies inside them counts.
  return place.adjusted(3, 3, -3, -3);
}

// Controls showing words, with the words they show.
std::vector<std::pair<QWidget*, QString>> TextControls(QWidget& window) {
  std::vector<std::pair<QWidget*, QString>> found;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisible() || widget->window() != &window) continue;
    QString words;
    if (auto* label = dynamic_cast<QLabel*>(widget)) words = label->text();
    else if (auto* button = dynamic_cast<QAbstractButton*>(widget)) words = button->text();
    else if (auto* edit = dynamic_cast<QLineEdit*>(widget)) words = edit->text();
    else if (auto* combo = dynamic_cast<QComboBox*>(widget)) words = combo->currentText();
    else if (auto* list = dynamic_cast<QListWidget*>(widget); list != nullptr && list->count() > 0) words = list->item(0)->text();
    else if (auto* log = dynamic_cast<QPlainTextEdit*>(widget)) words = log->document()->firstBlock().text();
    if (!words.trimmed().isEmpty()) found.emplace_back(widget, words);
  }
  return found;
}

TEST_P(WindowPaletteTest, EveryTextStandsOutFromWhatLiesUnderIt) {
  const std::string watched = folder / "watched";
  std::filesystem::create_directories(watched);
  form.Create({dataFolder, false, &settings, &prompter});
  form.Engine().Do(commands::AddFolder{watched});
  form->show();
  auto ui = form.Controls();
  ui.StorageFolderEdit()->setText(QString::fromStdString(folder / "storage"));
  // The first backup's offer would lie over the queue card; it is looked at with the panels.
  form.Engine().Do(commands::PutOffFirstBackup{});
  ui.ShowLogButton()->click();
  form.Engine().Log("A line of the activity log");
  form.Engine().PublishTick();
  QApplication::processEvents();

  const QImage picture = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto controls = TextControls(*form);
  // The folder list, the check boxes, the storage box, the queue line, the status line and
  // the log among them.
  ASSERT_GE(controls.size(), 20u);
  ASSERT_TRUE(std::any_of(controls.begin(), controls.end(),
                          [&](const auto& found) { return found.first == ui.ActivityLog(); }));
  for (const auto& [control, words] : controls) {
    const double contrast = ContrastIn(picture, TextPlace(control));
    EXPECT_GE(contrast, 4.0) << control->metaObject()->className() << " \"" << words.toStdString() << "\"";
  }
  // The panels that open over the picture.
  for (QFrame* panel : {ui.QuickTips(), ui.SensitivityHelp(), ui.ScanPanel(), form->findChild<QFrame*>("FirstBackupPanel")}) {
    panel->show();
    panel->raise();
    const QImage over = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int checked = 0;
    for (const auto& [control, words] : TextControls(*form)) {
      if (!panel->isAncestorOf(control)) continue;
      ++checked;
      EXPECT_GE(ContrastIn(over, TextPlace(control)), 4.0) << panel->objectName().toStdString() << ": " << words.toStdString();
    }
    EXPECT_GT(checked, 0) << panel->objectName().toStdString();
    panel->hide();
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, WindowPaletteTest, ::testing::Values(Scheme{"Default", false}, Scheme{"Dark", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace replivo
