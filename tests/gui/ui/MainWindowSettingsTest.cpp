#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "support/RecordingSink.h"
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTest>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QThread>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "WindowTestSupport.h"
#include "app/ProgramSettings.h"
#include "storage/SettingsStore.h"
#include "support/SteppedClock.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/ProgramEnd.h"

namespace replivo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::PumpUntil;
using testing::ReadFile;
using testing::MainWindowControls;
using testing::ScriptedPrompter;
using testing::TempFolder;
using testing::WindowUnderTest;
using testing::WriteFile;

constexpr const char* kSection = "Replivo";

// Builds the ending of the placement keys that belong to one screen size: on a screen of 1920 by
// 1080 it is "(1920x1080)", and the key reads "NormPos(1920x1080)". Taken from the running
// platform, so the tests do not depend on one screen.
std::string ScreenSuffix() {
  const QSize size = QGuiApplication::primaryScreen()->size();
  return "(" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ")";
}

// Rounded to a whole number, because the settings file holds the resolution as an integer and the
// restore compares it with the current one.
long PixelsPerInch() { return std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInch()); }

// Runs what the handlers have queued, and what that queues in turn; also for checks that
// something did NOT happen.
void Pump() {
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Delivers the event straight to the widget and returns after its handlers have run. The left
// button is the cause of both events, but the set of buttons still held is empty on release, as Qt
// reports it for a real mouse.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A click: pressed on the box, released over it or away from it.
void MouseOn(QCheckBox* box, bool releaseOver) {
  // Qt's buttons toggle on a release inside their area. The point (-40, -40) lies outside the box
  // in its own coordinates, so that release cancels the click.
  const QPoint centre = box->rect().center();
  SendMouse(box, QEvent::MouseButtonPress, centre);
  SendMouse(box, QEvent::MouseButtonRelease, releaseOver ? centre : QPoint(-40, -40));
}

// The pair is sent to the box itself, so it works whether or not the box has the focus. Qt's
// buttons act on the release of the Space key; the press alone would leave the box held down.
void SpaceKey(QCheckBox* box) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(box, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
  QApplication::sendEvent(box, &release);
}

class SettingsWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  // Login entries are written below XDG_CONFIG_HOME. Pointing it into the temporary folder keeps
  // the tests away from the entries of whoever runs them. The old value is copied first, since
  // setenv() may invalidate the pointer that getenv() returned.
  void SetUp() override {
    if (const char* config = std::getenv("XDG_CONFIG_HOME")) savedConfigHome = config;
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  }

  // The window goes first, while the environment still names the test's folder. The optional tells
  // a variable that was unset from one that was set to an empty text, and each is put back as it
  // was.
  void TearDown() override {
    if (form) {
      form->Shutdown();
      form.reset();
    }
    if (savedConfigHome) setenv("XDG_CONFIG_HOME", savedConfigHome->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }

  void Create(bool firstRun = false) {
    form.Create({dataFolder, firstRun, &settings, &prompter, true, {}, schedulesClock});
  }
  void CreateAndShow(bool firstRun = false) {
    Create(firstRun);
    form->move(40, 30);
    form->show();
    Pump();
  }
  // The end of a run as the program has it: close, destroy, write the file.
  void EndRun() {
    form->close();
    form->Shutdown();
    form.Engine().FlushSettings();
    form.reset();
  }
  void LoadStore() { store = SettingsStore::Load(settingsPath); }
  // What the file on disk holds now, while the memory copy stays as it is.
  std::string OnDisk(const std::string& key) {
    return SettingsStore::Load(settingsPath).ReadText(kSection, key).value_or("<absent>");
  }
  // The schedules go by the stepped clock from the next Create on.
  void StepTheSchedules() { schedulesClock = clock.Function(); }
  // The moment of the early write comes, and not a millisecond sooner; the write runs on
  // a thread of its own.
  ::testing::AssertionResult WrittenAMomentLater() {
    clock.Step(std::chrono::milliseconds(999));
    if (form.Engine().SettingsSaveTick()) return ::testing::AssertionFailure() << "written before the moment came";
    clock.Step(std::chrono::milliseconds(1));
    if (!form.Engine().SettingsSaveTick()) return ::testing::AssertionFailure() << "not written when the moment came";
    if (!PumpUntil([&] { return OnDisk("FormVersion") == "0"; })) return ::testing::AssertionFailure() << "not on disk";
    return ::testing::AssertionSuccess();
  }

  std::string Stored(const std::string& key) { return store.ReadText(kSection, key).value_or("<absent>"); }
  // Every save writes "FormVersion"; a marker in its place tells whether one happened.
  void Mark() { store.WriteText(kSection, "FormVersion", "7"); }
  bool Saved() { return Stored("FormVersion") == "0"; }
  std::vector<std::string> ListedFolders() {
    std::vector<std::string> lines;
    const QListWidget* list = ui().FolderList();
    for (int row = 0; row < list->count(); ++row) lines.push_back(list->item(row)->text().toStdString());
    return lines;
  }
  std::string MakeFolder(const std::string& name) {
    std::filesystem::create_directories(folder / name);
    return folder / name;
  }

  TempFolder folder;
  std::string dataFolder = folder / "data";
  std::string settingsPath = folder / "data/settings.dat";
  std::string configHome = folder / "config";
  std::string autostartEntry = folder / "config/autostart/Replivo.desktop";
  std::optional<std::string> savedConfigHome;
  ProgramSettings settings{settingsPath};
  SettingsStore& store = settings.Store();
  ScriptedPrompter prompter;
  testing::SteppedClock clock;
  std::function<ControllerSetup::Clock::time_point()> schedulesClock{};  // the steady clock when empty
  WindowUnderTest form;
  // The window's controls, found anew for the window there is now.
  testing::MainWindowControls ui() const { return form.Controls(); }
};

// ---- The settings file ----

TEST_F(SettingsWindowTest, AFirstRunWritesTheKeyTableInItsOrderThenTheCounters) {
  Create();
  form->move(200, 150);
  form->show();
  Pump();
  ui().ResetMarkBox()->setChecked(false);
  const std::string storage = MakeFolder("store");
  ui().StorageFolderEdit()->setText(QString::fromStdString(storage));
  emit ui().SensitivityBox()->activated(3);  // chosen, but never stored
  form.State().SetCounters(0, 152, 7340032);
  EndRun();

  const std::string suffix = ScreenSuffix();
  const std::string expected =
      "[Replivo]\r\n"
      "FormVersion=0\r\n"
      "ShowCmd=1\r\n"
      "Flags=0\r\n"
      "PixelsPerInch=" + std::to_string(PixelsPerInch()) + "\r\n"
      "MinMaxPos" + suffix + "=-1,-1,-1,-1\r\n"
      "MinMaxPos=-1,-1,-1,-1\r\n"
      "NormPos" + suffix + "=200,150,965,622\r\n"
      "NormPos=200,150,965,622\r\n"
      "cbMini_Checked=FALSE\r\n"
      "LOG_Visible=FALSE\r\n"
      "cbAutoClone_Checked=TRUE\r\n"
      "cbCO_Checked=TRUE\r\n"
      "cbSA_Checked=FALSE\r\n"
      "StorageDir_Text=" + storage + "\r\n"
      "KeepVersions=TRUE\r\n"
      "VersionMaxAgeDays=365\r\n"
      "queue_size=0\r\n"
      "clone_count=152\r\n"
      "clone_size=7340032\r\n"
      "\r\n";
  EXPECT_EQ(ReadFile(settingsPath), expected);
}

TEST_F(SettingsWindowTest, TheNextStartRestoresPlacementAndOptionsButNotTheSensitivity) {
  Create();
  form->move(310, 220);
  form->show();
  Pump();
  ui().ShowLogButton()->click();  // log shown
  for (QCheckBox* box : {ui().StartMinimizedBox(), ui().RealTimeBox(), ui().ChangedOnlyBox()})
    box->setChecked(!box->isChecked());
  ui().StorageFolderEdit()->setText("  /nowhere/at all  ");
  emit ui().SensitivityBox()->activated(4);
  EndRun();

  LoadStore();
  Create();
  form->show();
  Pump();
  EXPECT_EQ(form->pos(), QPoint(310, 220));
  EXPECT_TRUE(ui().ActivityLog()->isVisibleTo(form.get()));
  EXPECT_EQ(form->size(), QSize(MainWindow::kWidth, MainWindow::kPictureHeight + MainWindow::kLogHeight));
  EXPECT_TRUE(ui().StartMinimizedBox()->isChecked());
  EXPECT_FALSE(ui().RealTimeBox()->isChecked());
  EXPECT_FALSE(ui().ChangedOnlyBox()->isChecked());
  EXPECT_TRUE(ui().ResetMarkBox()->isChecked());
  // The field's text loses its outer blanks in the file.
  EXPECT_EQ(ui().StorageFolderEdit()->text(), "/nowhere/at all");
  EXPECT_EQ(ui().SensitivityBox()->currentIndex(), 1);
}

struct PlacementCase {
  const char* name;
  std::optional<std::string> suffixed;  // NormPos with this screen's suffix
  std::optional<std::string> bare;      // NormPos
  int pixelsPerInchOffset;              // stored resolution minus the current one
  std::optional<QPoint> expected;       // nothing: the position is not applied
};

// GoogleTest finds this overload by the type's namespace and uses it in failure messages. Without
// it a case would be printed as raw bytes. The other case types below have theirs for the same
// reason.
void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class PlacementTest : public SettingsWindowTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, ThePositionComesFromTheKeyForThisScreenElseTheBareKey) {
  const PlacementCase& c = GetParam();
  if (c.suffixed) store.WriteText(kSection, "NormPos" + ScreenSuffix(), *c.suffixed);
  if (c.bare) store.WriteText(kSection, "NormPos", *c.bare);
  store.WriteInteger(kSection, "PixelsPerInch", PixelsPerInch() + c.pixelsPerInchOffset);
  store.WriteFlag(kSection, "cbCO_Checked", false);
  CreateAndShow();
  EXPECT_EQ(form->pos(), c.expected.value_or(QPoint(40, 30)));
  EXPECT_EQ(form->size(), QSize(MainWindow::kWidth, MainWindow::kPictureHeight));  // the size is never stored
  EXPECT_FALSE(ui().ChangedOnlyBox()->isChecked());  // the options apply whatever the position
}

// The blanks in "  70 , 60,1,2" are skipped, giving (70, 60). In "x,55" the first word is no
// number, so the left edge stays at the 40 set before the show while the top becomes 55. The third
// and fourth numbers vary, yet the window keeps its fixed size.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlacementTest,
    ::testing::Values(PlacementCase{"SuffixedWins", "120,90,0,0", "300,300,0,0", 0, QPoint(120, 90)},
                      PlacementCase{"BareForANewScreenSize", std::nullopt, "300,200,1065,672", 0, QPoint(300, 200)},
                      PlacementCase{"BlanksAndCommas", "  70 , 60,1,2", std::nullopt, 0, QPoint(70, 60)},
                      PlacementCase{"WordsThatAreNoNumbersKeepTheCurrentCorner", "x,55", std::nullopt, 0, QPoint(40, 55)},
                      PlacementCase{"OtherResolution", "120,90,0,0", "300,300,0,0", 24, std::nullopt},
                      PlacementCase{"NoPositionKey", std::nullopt, std::nullopt, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Saved on a larger screen or at another scale, a position can lie beyond the screen there
// is now: the window comes back onto it, whole where it fits, and keeps a position that
// leaves enough of its top on the screen to drag it by.
TEST_F(SettingsWindowTest, AWindowStoredBeyondTheScreenComesBackOntoIt) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const int rightmost = room.right() + 1 - MainWindow::kWidth;
  const int lowest = room.bottom() + 1 - MainWindow::kPictureHeight;
  const struct {
    QPoint stored;
    QPoint expected;
  } cases[] = {
      {{5000, 4000}, {rightmost, lowest}},
      {{-3000, -2000}, {room.left(), room.top()}},
      {{room.left() - MainWindow::kWidth + 60, 100}, {room.left(), 100}},  // 60 pixels left to grasp
      {{100, room.bottom() - 10}, {std::min(100, rightmost), lowest}},     // its top below the screen's foot
      {{room.left() - 200, room.top() + 50}, {room.left() - 200, room.top() + 50}},  // enough on the screen
  };
  for (const auto& c : cases) {
    const QString position = QString("%1,%2,%3,%4").arg(c.stored.x()).arg(c.stored.y()).arg(c.stored.x() + 765).arg(c.stored.y() + 472);
    store.WriteText(kSection, "NormPos" + ScreenSuffix(), position.toStdString());
    store.WriteInteger(kSection, "PixelsPerInch", PixelsPerInch());
    CreateAndShow();
    EXPECT_EQ(form->pos(), c.expected) << position.toStdString();
    form->Shutdown();
    form.reset();
  }
}

struct StopCase {
  const char* key;
  const char* value;
  bool positionApplied;
  const char* logLine;  // empty: none
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.key << "=" << c.value; }

class RestoreStopTest : public SettingsWindowTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RestoreStopTest, TheRestoreStopsAtTheStepThatCannotGoOn) {
  const StopCase& c = GetParam();
  StepTheSchedules();
  store.WriteText(kSection, "NormPos", "150,120,915,592");
  store.WriteFlag(kSection, "cbMini_Checked", true);
  store.WriteText(kSection, c.key, c.value);
  CreateAndShow();
  EXPECT_TRUE(form->isVisible());  // shown all the same
  EXPECT_EQ(form->pos(), c.positionApplied ? QPoint(150, 120) : QPoint(40, 30));
  EXPECT_FALSE(ui().StartMinimizedBox()->isChecked());
  // No monitor set-up and no warnings: the start-up's last status stays.
  EXPECT_EQ(ui().StatusLine()->text(), "Queue loaded.");
  EXPECT_FALSE(form->Tray().BalloonShown());
  if (*c.logLine != '\0') EXPECT_THAT(form->LogText().toStdString(), HasSubstr(c.logLine));
  else EXPECT_THAT(form->LogText().toStdString(), Not(HasSubstr("valid integer")));
  // Options that never reached the window are not written back over the stored ones:
  // neither by the write a change brings, nor at the end.
  MouseOn(ui().ChangedOnlyBox(), true);
  ASSERT_TRUE(WrittenAMomentLater());
  EXPECT_EQ(OnDisk("cbMini_Checked"), "TRUE");
  EXPECT_EQ(OnDisk("cbCO_Checked"), "<absent>");
  EXPECT_EQ(OnDisk("StorageDir_Text"), "<absent>");
  EndRun();
  LoadStore();
  EXPECT_EQ(Stored("cbMini_Checked"), "TRUE");
  EXPECT_EQ(Stored("StorageDir_Text"), "<absent>");
}

// Both values end the restore before the position. A version of -1 does so without a word in the
// log, while "zero" fails as a number and is logged.
INSTANTIATE_TEST_SUITE_P(Steps, RestoreStopTest,
                         ::testing::Values(StopCase{"FormVersion", "-1", false, ""},
                                           StopCase{"FormVersion", "zero", false, "'zero' is not a valid integer value"}));

struct DamagedPlacementCase {
  const char* key;
  const char* value;
  bool positionApplied;
};

void PrintTo(const DamagedPlacementCase& c, std::ostream* out) { *out << c.key << "=" << c.value; }

class DamagedPlacementTest : public SettingsWindowTest, public ::testing::WithParamInterface<DamagedPlacementCase> {};

// A damaged placement value costs the placement at most: the options are applied, reach
// the engine, and the close writes them back as they were.
TEST_P(DamagedPlacementTest, ADamagedPlacementValueLosesThePlacementNeverTheOptions) {
  const DamagedPlacementCase& c = GetParam();
  const std::string storage = MakeFolder("storage");
  store.WriteText(kSection, "NormPos", "150,120,915,592");
  store.WriteFlag(kSection, "cbMini_Checked", true);
  store.WriteFlag(kSection, "cbAutoClone_Checked", false);
  store.WriteFlag(kSection, "cbCO_Checked", false);
  store.WriteFlag(kSection, "cbSA_Checked", false);
  store.WriteText(kSection, "StorageDir_Text", storage);
  store.WriteText(kSection, c.key, c.value);
  CreateAndShow();
  EXPECT_EQ(form->pos(), c.positionApplied ? QPoint(150, 120) : QPoint(40, 30));
  EXPECT_TRUE(ui().StartMinimizedBox()->isChecked());
  EXPECT_FALSE(ui().RealTimeBox()->isChecked());
  EXPECT_FALSE(ui().ChangedOnlyBox()->isChecked());
  EXPECT_FALSE(ui().ResetMarkBox()->isChecked());
  EXPECT_EQ(ui().StorageFolderEdit()->text().toStdString(), storage);
  const EngineOptions options = form.Engine().Settings().Options();
  EXPECT_FALSE(options.realTime);
  EXPECT_FALSE(options.changedOnly);
  EXPECT_FALSE(options.resetMark);
  EXPECT_EQ(options.storageFolder, storage);
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("'" + std::string(c.value) + "' is not a valid integer value"));

  EndRun();
  LoadStore();
  EXPECT_EQ(Stored("cbMini_Checked"), "TRUE");
  EXPECT_EQ(Stored("cbAutoClone_Checked"), "FALSE");
  EXPECT_EQ(Stored("cbCO_Checked"), "FALSE");
  EXPECT_EQ(Stored("cbSA_Checked"), "FALSE");
  EXPECT_EQ(Stored("StorageDir_Text"), storage);
}

// "9 6" stands for a blank inside the digits: it is refused as a number, not read as 9 or as 96.
INSTANTIATE_TEST_SUITE_P(Values, DamagedPlacementTest,
                         ::testing::Values(DamagedPlacementCase{"PixelsPerInch", "9x6", false},
                                           DamagedPlacementCase{"PixelsPerInch", "9 6", false},
                                           DamagedPlacementCase{"ShowCmd", "x", true},
                                           DamagedPlacementCase{"Flags", "none", true}));

// The system asks the program to end while the first start's question is open: the
// window was never shown, so the stored options never reached it and stay as they are.
TEST_F(SettingsWindowTest, AnEndSignalDuringTheFirstRunQuestionLeavesTheStoredOptionsAlone) {
  const std::string storage = MakeFolder("storage");
  store.WriteFlag(kSection, "cbAutoClone_Checked", false);
  store.WriteFlag(kSection, "cbCO_Checked", false);
  store.WriteFlag(kSection, "cbSA_Checked", false);
  store.WriteText(kSection, "StorageDir_Text", storage);
  // Has to be set before Create(), because the question is asked while the window is being
  // created. The callback closes the window from inside that question.
  prompter.whileAsking = [&] { form->CloseWithoutQuestion(); };
  Create(/*firstRun=*/true);
  ASSERT_EQ(prompter.questions.size(), 1u);
  ASSERT_TRUE(form->CloseAccepted());
  form->Shutdown();
  // The flush must succeed and come before the reload, or the checks would compare with a file
  // that was not written.
  ASSERT_TRUE(form.Engine().FlushSettings());
  form.reset();

  LoadStore();
  EXPECT_EQ(Stored("cbAutoClone_Checked"), "FALSE");
  EXPECT_EQ(Stored("cbCO_Checked"), "FALSE");
  EXPECT_EQ(Stored("cbSA_Checked"), "FALSE");
  EXPECT_EQ(Stored("StorageDir_Text"), storage);
}

// The end of the user's session, as Windows brings it: first the question whether it may
// end, then its end, after which the system ends the program without another event. Each
// step is on disk as it returns.
TEST_F(SettingsWindowTest, TheEndOfASessionLeavesTheSettingsTheCountersAndTheQueueOnDisk) {
  const std::string queued = MakeFolder("src") + "/a.txt";
  WriteFile(queued, "a");
  CreateAndShow();
  ProgramEnd programEnd(*form, form.Engine());
  ui().ChangedOnlyBox()->setChecked(true);
  form.State().SetCounters(1, 41, 4100);
  testing::RecordingSink sink;
  form.State().Enqueue(queued, 1, sink);

  programEnd.SessionEnding();
  LoadStore();
  EXPECT_EQ(Stored("cbCO_Checked"), "TRUE");
  EXPECT_EQ(Stored("clone_count"), "41");
  EXPECT_EQ(ReadFile(dataFolder + "/queue.dat"), queued + "\r\n");
  // The end may still be called off: nothing has stopped.
  EXPECT_FALSE(form.Engine().Closing());
  EXPECT_TRUE(form->isVisible());

  ui().ChangedOnlyBox()->setChecked(false);
  form.State().SetCounters(0, 42, 4200);
  form.State().ClearQueue();
  // What the system sends at the session's end, and Qt passes on.
  ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
  EXPECT_TRUE(programEnd.Finished());
  EXPECT_TRUE(programEnd.SettingsSaved());
  EXPECT_TRUE(form->CloseAccepted());
  LoadStore();
  EXPECT_EQ(Stored("cbCO_Checked"), "FALSE");
  EXPECT_EQ(Stored("clone_count"), "42");
  EXPECT_EQ(ReadFile(dataFolder + "/queue.dat"), "");

  // The end of the event loop after it, or a second end, writes nothing more.
  WriteFile(settingsPath, "[Replivo]\r\nmarker=1\r\n");
  programEnd.Finish();
  ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
  EXPECT_EQ(ReadFile(settingsPath), "[Replivo]\r\nmarker=1\r\n");
  form.reset();
}

// An end request while the event loop has not run yet (a console's Ctrl+C, say) closes
// without a question, and the finish writes what the close left to write.
TEST_F(SettingsWindowTest, AnEndRequestClosesWithoutAQuestionAndTheFinishWritesTheSettings) {
  CreateAndShow();
  ProgramEnd programEnd(*form, form.Engine());
  ui().ChangedOnlyBox()->setChecked(true);
  programEnd.RequestEnd();
  EXPECT_TRUE(programEnd.EndRequested());
  EXPECT_TRUE(form->CloseAccepted());
  EXPECT_TRUE(prompter.questions.empty());
  programEnd.Finish();
  EXPECT_TRUE(programEnd.SettingsSaved());
  LoadStore();
  EXPECT_EQ(Stored("cbCO_Checked"), "TRUE");
  form.reset();
}

TEST_F(SettingsWindowTest, FlagsThatCannotBeReadLeaveTheirOptionAlone) {
  store.WriteText(kSection, "cbSA_Checked", "maybe");
  store.WriteText(kSection, "cbCO_Checked", "0");
  store.WriteText(kSection, "cbMini_Checked", "2");
  store.WriteText(kSection, "cbAutoClone_Checked", "no");
  CreateAndShow();
  EXPECT_TRUE(ui().ResetMarkBox()->isChecked());
  EXPECT_FALSE(ui().ChangedOnlyBox()->isChecked());
  EXPECT_TRUE(ui().StartMinimizedBox()->isChecked());
  EXPECT_FALSE(ui().RealTimeBox()->isChecked());
}

TEST_F(SettingsWindowTest, StoredShowStates) {
  // The numbers used here: 3 opens the window maximized, 2 minimized and 1 normal. A number
  // outside these, such as 9, opens it neither maximized nor minimized.
  store.WriteInteger(kSection, "ShowCmd", 3);
  CreateAndShow();
  EXPECT_TRUE(form->isMaximized());
  form->Shutdown();

  store.WriteInteger(kSection, "ShowCmd", 9);
  CreateAndShow();
  EXPECT_FALSE(form->isMaximized());
  EXPECT_FALSE(form->isMinimized());
  form->Shutdown();

  // Minimized: shown, then on to the tray at once; it comes back from there as a normal
  // window, not straight back into the tray.
  store.WriteInteger(kSection, "ShowCmd", 2);
  Create();
  form->show();
  ASSERT_TRUE(PumpUntil([&] { return !form->isVisible(); }, 2000));
  EXPECT_FALSE(form->isMinimized());
  // The stored state is changed to normal at the moment the window goes to the tray. If it stayed
  // at 2, the restore at the next show would send the window straight back there.
  EXPECT_EQ(Stored("ShowCmd"), "1");
  form->ShowMainWindow();
  Pump();
  EXPECT_TRUE(form->isVisible());
}

// A copy without a window restores what the first show restores and sets up the monitor,
// while neither the window nor the tray icon ever appears, not even for a stored
// minimized state, which sends a window on to the tray.
TEST_F(SettingsWindowTest, WithoutAWindowTheSettingsAreRestoredAndNothingIsShown) {
  const std::string watched = MakeFolder("watched");
  const std::string storage = MakeFolder("storage");
  WriteFile(dataFolder + "/folders.dat", watched + "\r\n");
  store.WriteInteger(kSection, "ShowCmd", 2);
  store.WriteFlag(kSection, "cbCO_Checked", false);
  store.WriteText(kSection, "StorageDir_Text", storage);
  form.Create({dataFolder, false, &settings, &prompter, false});
  form->StartWithoutWindow();
  for (int round = 0; round < 10; ++round) {
    Pump();
    QThread::msleep(20);
  }
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->Tray().Shown());
  EXPECT_FALSE(ui().ChangedOnlyBox()->isChecked());
  EXPECT_EQ(ui().StorageFolderEdit()->text().toStdString(), storage);
  EXPECT_TRUE(PumpUntil([&] { return form.Engine().MonitorActive(); }));
  EXPECT_EQ(form.Engine().Settings().Folders(), std::vector<std::string>{watched});
  EXPECT_EQ(ui().StatusLine()->text(), "Folder monitor watches 1 directories.");

  // The same settings with a window: the tray icon is there from the start.
  form->Shutdown();
  Create();
  EXPECT_TRUE(form->Tray().Shown());
}

TEST_F(SettingsWindowTest, EveryShowRestoresTheLastSaveAndUndoesAnUnsavedChange) {
  CreateAndShow();
  MouseOn(ui().ResetMarkBox(), /*releaseOver=*/true);  // saved
  Pump();
  ui().ChangedOnlyBox()->blockSignals(true);  // a change that reached no save point
  ui().ChangedOnlyBox()->setChecked(false);
  ui().ChangedOnlyBox()->blockSignals(false);
  ui().StorageFolderEdit()->blockSignals(true);
  ui().StorageFolderEdit()->setText("unsaved");
  ui().StorageFolderEdit()->blockSignals(false);
  form->move(500, 400);
  form->HideMainWindow();
  form->ShowMainWindow();
  Pump();
  EXPECT_FALSE(ui().ResetMarkBox()->isChecked());
  EXPECT_TRUE(ui().ChangedOnlyBox()->isChecked());
  EXPECT_EQ(ui().StorageFolderEdit()->text(), "");  // the prompt shows in its place
  EXPECT_EQ(form->pos(), QPoint(40, 30));
}

// The restore changes the boxes to the stored options: applied, and no save of the user's.
TEST_F(SettingsWindowTest, TheRestoreSetsTheBoxesAndAppliesThemWithoutSaving) {
  store.WriteFlag(kSection, "cbAutoClone_Checked", false);
  store.WriteFlag(kSection, "cbCO_Checked", false);
  store.WriteFlag(kSection, "cbSA_Checked", false);
  store.WriteFlag(kSection, "cbMini_Checked", true);
  Create();
  Mark();
  form->show();
  Pump();
  EXPECT_FALSE(Saved());
  EXPECT_FALSE(ui().ChangedOnlyBox()->isChecked());
  const EngineOptions options = form.Engine().Settings().Options();
  EXPECT_FALSE(options.realTime);
  EXPECT_FALSE(options.changedOnly);
  EXPECT_FALSE(options.resetMark);
}

// The boxes show the controller's options, and no decision reads a box: one that shows
// something else (changed with its signals blocked, so no edit reached the controller)
// changes nothing the window does.
TEST_F(SettingsWindowTest, TheBoxesShowTheControllersOptionsAndDecideNothing) {
  const std::string watched = MakeFolder("watched");
  WriteFile(dataFolder + "/folders.dat", watched + "\r\n");
  CreateAndShow();
  form.Engine().Settings().SetOption(UserSettings::Option::StartMinimized, true);
  form.Engine().Settings().SetOption(UserSettings::Option::ChangedOnly, false);
  form.Engine().Settings().SetVersionMaxAgeDays(91);
  EXPECT_TRUE(ui().StartMinimizedBox()->isChecked());
  EXPECT_FALSE(ui().ChangedOnlyBox()->isChecked());
  EXPECT_EQ(ui().VersionAgeBox()->currentText(), "for 3 months");
  form.Engine().Settings().SetOption(UserSettings::Option::StartMinimized, false);

  for (QCheckBox* box : {ui().StartMinimizedBox(), ui().RealTimeBox()}) {
    const QSignalBlocker noEdit(box);
    box->setChecked(!box->isChecked());
  }
  // The start-minimized time is up.
  QTimer* startMinimized = ui().Timer("StartMinimizedTimer");
  startMinimized->start(0);
  ASSERT_TRUE(PumpUntil([&] { return !startMinimized->isActive(); }));
  Pump();
  EXPECT_TRUE(form->isVisible());
  form->StartCatchUpScan();  // real-time cloning is on
  EXPECT_TRUE(PumpUntil([&] { return form->LogText().contains("Starting folder scan..."); }));
}

// ---- Earlier versions ----

// The choices of the age box and the days each stands for in the settings file.
const std::vector<std::pair<QString, int>> kAgeChoices = {
    {"for 1 month", 30}, {"for 3 months", 91}, {"for 1 year", 365}, {"for 2 years", 730}, {"for 5 years", 1826}};

TEST_F(SettingsWindowTest, ASettingsFileWithoutTheVersionKeysKeepsVersionsForOneYear) {
  store.WriteFlag(kSection, "cbCO_Checked", false);  // a file of an older version, with other options
  CreateAndShow();
  EXPECT_TRUE(ui().KeepVersionsBox()->isChecked());
  EXPECT_EQ(ui().VersionAgeBox()->currentText(), "for 1 year");
  EXPECT_TRUE(ui().VersionAgeBox()->isEnabled());
  EXPECT_TRUE(form.Engine().Settings().Options().keepVersions);
  EXPECT_EQ(form.Engine().Settings().Options().versionMaxAgeDays, 365);
  EndRun();
  LoadStore();
  EXPECT_EQ(Stored("KeepVersions"), "TRUE");
  EXPECT_EQ(Stored("VersionMaxAgeDays"), "365");
}

TEST_F(SettingsWindowTest, TheVersionOptionsAreLoadedAppliedAndSavedForEveryChoice) {
  ASSERT_EQ(form.get(), nullptr);
  for (const auto& [text, days] : kAgeChoices) {
    SCOPED_TRACE(text.toStdString());
    store.WriteFlag(kSection, "KeepVersions", false);
    store.WriteInteger(kSection, "VersionMaxAgeDays", days);
    Create();
    Mark();
    form->show();
    Pump();
    EXPECT_FALSE(Saved());  // loading is no choice of the user's
    EXPECT_FALSE(ui().KeepVersionsBox()->isChecked());
    EXPECT_FALSE(ui().VersionAgeBox()->isEnabled());  // an age means nothing while none are kept
    EXPECT_EQ(ui().VersionAgeBox()->currentText(), text);
    EXPECT_FALSE(form.Engine().Settings().Options().keepVersions);
    EXPECT_EQ(form.Engine().Settings().Options().versionMaxAgeDays, days);
    form->Shutdown();
    form.reset();
  }

  // Each choice of the user's is applied and saved at once.
  store.WriteFlag(kSection, "KeepVersions", true);
  CreateAndShow();
  for (int index = 0; index < static_cast<int>(kAgeChoices.size()); ++index) {
    SCOPED_TRACE(index);
    Mark();
    ui().VersionAgeBox()->setCurrentIndex(index);
    emit ui().VersionAgeBox()->activated(index);
    Pump();
    EXPECT_TRUE(Saved());
    EXPECT_EQ(Stored("VersionMaxAgeDays"), std::to_string(kAgeChoices[static_cast<std::size_t>(index)].second));
    EXPECT_EQ(form.Engine().Settings().Options().versionMaxAgeDays, kAgeChoices[static_cast<std::size_t>(index)].second);
  }
}

// An age written by hand, or by a later version of the program, is no choice of the box:
// it is shown and kept as it is, not rounded to a neighbour.
TEST_F(SettingsWindowTest, AnAgeThatIsNoChoiceIsShownAndKept) {
  store.WriteInteger(kSection, "VersionMaxAgeDays", 45);
  CreateAndShow();
  EXPECT_EQ(ui().VersionAgeBox()->currentText(), "for 45 days");
  EXPECT_EQ(form.Engine().Settings().Options().versionMaxAgeDays, 45);
  MouseOn(ui().ChangedOnlyBox(), true);
  Pump();
  EXPECT_EQ(Stored("VersionMaxAgeDays"), "45");
}

TEST_F(SettingsWindowTest, AnAgeThatCannotBeReadOrIsNoPositiveNumberReadsAsOneYear) {
  for (const char* stored : {"soon", "0", "-30", ""}) {
    SCOPED_TRACE(stored);
    store.WriteText(kSection, "VersionMaxAgeDays", stored);
    CreateAndShow();
    EXPECT_EQ(ui().VersionAgeBox()->currentText(), "for 1 year");
    EXPECT_EQ(form.Engine().Settings().Options().versionMaxAgeDays, 365);
    form->Shutdown();
    form.reset();
  }
}

TEST_F(SettingsWindowTest, AShowSetsTheStorageFolderTextWithoutSaving) {
  store.WriteText(kSection, "StorageDir_Text", "/stored");
  CreateAndShow();
  ui().StorageFolderEdit()->blockSignals(true);
  ui().StorageFolderEdit()->setText("/typed");
  ui().StorageFolderEdit()->blockSignals(false);
  Mark();
  form->HideMainWindow();
  form->ShowMainWindow();
  Pump();
  EXPECT_EQ(ui().StorageFolderEdit()->text(), "/stored");
  EXPECT_FALSE(Saved());
}

TEST_F(SettingsWindowTest, AReadOnlySettingsFileIsNeitherChangedInMemoryNorWritten) {
  std::filesystem::create_directories(dataFolder);
  const std::string text = "[Replivo]\r\ncbCO_Checked=FALSE\r\nclone_count=3\r\n\r\n";
  WriteFile(settingsPath, text);
  chmod(settingsPath.c_str(), 0444);
  LoadStore();
  ASSERT_TRUE(store.ReadOnly());
  CreateAndShow();
  EXPECT_FALSE(ui().ChangedOnlyBox()->isChecked());
  MouseOn(ui().ChangedOnlyBox(), true);
  Pump();
  EXPECT_TRUE(ui().ChangedOnlyBox()->isChecked());
  EXPECT_EQ(Stored("cbCO_Checked"), "FALSE");
  EXPECT_EQ(Stored("FormVersion"), "<absent>");
  form->HideMainWindow();
  form->ShowMainWindow();
  Pump();
  EXPECT_FALSE(ui().ChangedOnlyBox()->isChecked());  // back to the file's value
  EndRun();
  EXPECT_EQ(ReadFile(settingsPath), text);
  chmod(settingsPath.c_str(), 0644);
}

// ---- The file written while the program runs ----

struct EarlyWriteCase {
  const char* name;
  std::function<void(const MainWindowControls&, ScriptedPrompter&, const std::string& storage)> change;
  const char* key;
  const char* value;  // empty: the storage folder
};

void PrintTo(const EarlyWriteCase& c, std::ostream* out) { *out << c.name; }

class EarlyWriteTest : public SettingsWindowTest, public ::testing::WithParamInterface<EarlyWriteCase> {};

// Every change the user makes is in the file a moment later, while the program runs on:
// a command run beside it, or a start after a crash, finds it there.
TEST_P(EarlyWriteTest, EveryChangeIsInTheFileAMomentLater) {
  const EarlyWriteCase& c = GetParam();
  const std::string storage = MakeFolder("storage");
  StepTheSchedules();
  CreateAndShow();
  c.change(ui(), prompter, storage);
  EXPECT_EQ(OnDisk(c.key), "<absent>");
  ASSERT_TRUE(WrittenAMomentLater());
  EXPECT_EQ(OnDisk(c.key), *c.value != '\0' ? std::string(c.value) : storage);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form.Engine().Closing());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, EarlyWriteTest,
    ::testing::Values(
        EarlyWriteCase{"StorageFolderTyped",
                       [](const MainWindowControls& ui, auto&, const std::string& storage) {
                         QTest::keyClicks(ui.StorageFolderEdit(), QString::fromStdString(storage));
                         QTest::keyClick(ui.StorageFolderEdit(), Qt::Key_Return);
                       },
                       "StorageDir_Text", ""},
        EarlyWriteCase{"StorageFolderBrowsed",
                       [](const MainWindowControls& ui, ScriptedPrompter& p, const std::string& storage) {
                         p.folderChoices.push_back(QString::fromStdString(storage));
                         ui.BrowseStorageButton()->click();
                       },
                       "StorageDir_Text", ""},
        EarlyWriteCase{"BoxClicked", [](const MainWindowControls& ui, auto&, auto&) { MouseOn(ui.ResetMarkBox(), true); }, "cbSA_Checked",
                       "FALSE"},
        EarlyWriteCase{"LogShown", [](const MainWindowControls& ui, auto&, auto&) { ui.ShowLogButton()->click(); }, "LOG_Visible", "TRUE"},
        EarlyWriteCase{"VersionAgeChosen",
                       [](const MainWindowControls& ui, auto&, auto&) {
                         ui.VersionAgeBox()->setCurrentIndex(0);
                         emit ui.VersionAgeBox()->activated(0);
                       },
                       "VersionMaxAgeDays", "30"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Save points ----

struct SaveCase {
  const char* name;
  std::function<void(const MainWindowControls&, ScriptedPrompter&)> action;
  bool saves;
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SavePointTest : public SettingsWindowTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SavePointTest, OnlyTheSavePointsSave) {
  CreateAndShow();
  Mark();
  GetParam().action(ui(), prompter);
  Pump();
  EXPECT_EQ(Saved(), GetParam().saves);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, SavePointTest,
    ::testing::Values(
        SaveCase{"MouseOnRealTime", [](const MainWindowControls& ui, auto&) { MouseOn(ui.RealTimeBox(), true); }, true},
        SaveCase{"MouseOnChangedOnly", [](const MainWindowControls& ui, auto&) { MouseOn(ui.ChangedOnlyBox(), true); }, true},
        SaveCase{"MouseOnArchive", [](const MainWindowControls& ui, auto&) { MouseOn(ui.ResetMarkBox(), true); }, true},
        SaveCase{"MouseOnMinimized", [](const MainWindowControls& ui, auto&) { MouseOn(ui.StartMinimizedBox(), true); }, true},
        SaveCase{"SensitivityChosen", [](const MainWindowControls& ui, auto&) { emit ui.SensitivityBox()->activated(0); }, true},
        SaveCase{"MouseOnKeepVersions", [](const MainWindowControls& ui, auto&) { MouseOn(ui.KeepVersionsBox(), true); }, true},
        SaveCase{"VersionAgeChosen",
                 [](const MainWindowControls& ui, auto&) {
                   ui.VersionAgeBox()->setCurrentIndex(0);
                   emit ui.VersionAgeBox()->activated(0);
                 },
                 true},
        SaveCase{"VersionAgeSetByTheProgram", [](const MainWindowControls& ui, auto&) { ui.VersionAgeBox()->setCurrentIndex(4); }, false},
        SaveCase{"StorageTextTyped", [](const MainWindowControls& ui, auto&) { QTest::keyClicks(ui.StorageFolderEdit(), "/x"); }, false},
        SaveCase{"StorageTextPasted",
                 [](const MainWindowControls& ui, auto&) {
                   QGuiApplication::clipboard()->setText("/pasted");
                   QTest::keyClick(ui.StorageFolderEdit(), Qt::Key_V, Qt::ControlModifier);
                   ASSERT_EQ(ui.StorageFolderEdit()->text(), "/pasted");
                   EXPECT_EQ(ui.Window().Engine().Settings().Options().storageFolder, "");
                 },
                 false},
        SaveCase{"StorageTextPastedAndEntered",
                 [](const MainWindowControls& ui, auto&) {
                   QGuiApplication::clipboard()->setText("/pasted");
                   QTest::keyClick(ui.StorageFolderEdit(), Qt::Key_V, Qt::ControlModifier);
                   QTest::keyClick(ui.StorageFolderEdit(), Qt::Key_Enter);
                   EXPECT_EQ(ui.Window().Engine().Settings().Options().storageFolder, "/pasted");
                 },
                 true},
        SaveCase{"StorageTextTypedAndEntered",
                 [](const MainWindowControls& ui, auto&) {
                   QTest::keyClicks(ui.StorageFolderEdit(), "/x");
                   QTest::keyClick(ui.StorageFolderEdit(), Qt::Key_Return);
                 },
                 true},
        SaveCase{"StorageTextTypedAndLeft",
                 [](const MainWindowControls& ui, auto&) {
                   QTest::keyClicks(ui.StorageFolderEdit(), "/x");
                   QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
                   QApplication::sendEvent(ui.StorageFolderEdit(), &left);
                 },
                 true},
        SaveCase{"StorageFolderBrowsed",
                 [](const MainWindowControls& ui, ScriptedPrompter& p) {
                   p.folderChoices = {QDir::tempPath()};
                   ui.BrowseStorageButton()->click();
                 },
                 true},
        SaveCase{"LogToggled", [](const MainWindowControls& ui, auto&) { ui.ShowLogButton()->click(); }, true},
        SaveCase{"OpenCancelled", [](const MainWindowControls& ui, auto&) { ui.OpenListButton()->click(); }, true},
        SaveCase{"MinimizedToTheTray", [](const MainWindowControls& ui, auto&) { ui.Window().setWindowState(Qt::WindowMinimized); }, true},
        SaveCase{"CloseAccepted", [](const MainWindowControls& ui, auto&) { ui.Window().close(); }, true},
        SaveCase{"CloseRefused",
                 [](const MainWindowControls& ui, ScriptedPrompter& p) {
                   // A run that goes: many entries whose sources are gone, into a
                   // storage folder of the test's own.
                   const std::filesystem::path storage =
                       std::filesystem::temp_directory_path() / ("replivo-close-refused-" + std::to_string(getpid()));
                   std::filesystem::create_directories(storage);
                   EngineOptions options = ui.Window().Engine().Settings().Options();
                   options.storageFolder = storage.string();
                   ui.Window().Engine().Settings().SetOptions(options);
                   testing::RecordingSink sink;
                   for (int i = 0; i < 3000; ++i) ui.Window().Engine().State().Enqueue("/gone/f" + std::to_string(i), 1, sink);
                   ui.Window().Engine().Do(commands::StartCloneRun{RunOrigin::User});
                   p.answers = {false};
                   ui.Window().close();
                   ui.Window().Engine().Do(commands::PauseCloneRun{});
                   testing::PumpUntil([&] { return !ui.Window().Engine().Cloning(); });
                   std::filesystem::remove_all(storage);
                 },
                 false},
        SaveCase{"SpaceOnABox", [](const MainWindowControls& ui, auto&) { SpaceKey(ui.ChangedOnlyBox()); }, true},
        SaveCase{"MouseReleasedAwayFromABox", [](const MainWindowControls& ui, auto&) { MouseOn(ui.ChangedOnlyBox(), false); }, false},
        SaveCase{"ShownAgain",
                 [](const MainWindowControls& ui, auto&) {
                   ui.Window().HideMainWindow();
                   ui.Window().ShowMainWindow();
                 },
                 false},
        SaveCase{"MouseOnStartWithWindows", [](const MainWindowControls& ui, auto&) { MouseOn(ui.AutostartBox(), false); }, false},
        SaveCase{"SensitivitySetByTheProgram", [](const MainWindowControls& ui, auto&) { ui.SensitivityBox()->setCurrentIndex(3); }, false},
        SaveCase{"AddCancelled", [](const MainWindowControls& ui, auto&) { ui.AddFolderButton()->click(); }, false},
        SaveCase{"Remove", [](const MainWindowControls& ui, auto&) { ui.RemoveFolderButton()->click(); }, false},
        SaveCase{"SaveListCancelled", [](const MainWindowControls& ui, auto&) { ui.SaveListButton()->click(); }, false},
        SaveCase{"HiddenFromTheButton", [](const MainWindowControls& ui, auto&) { ui.MinimizeButton()->click(); }, false},
        SaveCase{"CountersReset", [](const MainWindowControls& ui, auto&) { ui.ResetCounterButton()->click(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWindowTest, TheDestroySavesOnlyWhenNothingWasSavedSinceTheLastShow) {
  CreateAndShow();
  ui().ChangedOnlyBox()->setChecked(false);
  form->Shutdown();
  EXPECT_EQ(Stored("cbCO_Checked"), "FALSE");

  CreateAndShow();  // restores ChangedOnlyBox off
  MouseOn(ui().ResetMarkBox(), true);
  Pump();
  ui().ChangedOnlyBox()->blockSignals(true);
  ui().ChangedOnlyBox()->setChecked(true);
  ui().ChangedOnlyBox()->blockSignals(false);
  form->Shutdown();
  EXPECT_EQ(Stored("cbSA_Checked"), "FALSE");
  EXPECT_EQ(Stored("cbCO_Checked"), "FALSE");  // the later change reached no save point
}

// ---- Warnings after the restore ----

struct WarningCase {
  const char* name;
  bool storageExists;
  bool foldersListed;
  const char* status;   // empty: no warning
  const char* balloon;  // empty: none
  TrayIcon::BalloonKind kind;
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class WarningTest : public SettingsWindowTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(WarningTest, TheShowWarnsAboutWhatIsMissing) {
  const WarningCase& c = GetParam();
  if (c.storageExists) store.WriteText(kSection, "StorageDir_Text", MakeFolder("storage"));
  if (c.foldersListed) WriteFile(dataFolder + "/folders.dat", MakeFolder("watched") + "\r\n");
  CreateAndShow();
  if (*c.status != '\0') EXPECT_EQ(ui().StatusLine()->text(), c.status);
  else EXPECT_THAT(ui().StatusLine()->text().toStdString(), Not(HasSubstr("Please select")));
  EXPECT_EQ(form->Tray().BalloonShown(), *c.balloon != '\0');
  if (*c.balloon != '\0') {
    EXPECT_EQ(form->Tray().BalloonTitle(), "Replivo");
    EXPECT_EQ(form->Tray().BalloonText(), c.balloon);
    EXPECT_EQ(form->Tray().BalloonIcon(), c.kind);
  }
}

// The folder warning comes after the storage one and replaces it on the status line and in the
// balloon, as the last case shows. Its balloon text ends in an exclamation mark and its status
// text does not.
INSTANTIATE_TEST_SUITE_P(
    Missing, WarningTest,
    ::testing::Values(WarningCase{"Nothing", true, true, "", "",
                                  TrayIcon::BalloonKind::Information},
                      WarningCase{"Storage", false, true, "Please select a storage directory!",
                                  "Please select a storage directory!", TrayIcon::BalloonKind::Warning},
                      WarningCase{"Folders", true, false, "Please select folders to monitor",
                                  "Please select folders to monitor!", TrayIcon::BalloonKind::Information},
                      WarningCase{"BothTheLaterWins", false, false, "Please select folders to monitor",
                                  "Please select folders to monitor!", TrayIcon::BalloonKind::Information}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Folder list commands ----

TEST_F(SettingsWindowTest, AddAddsAFolderOnceByItsExactBytesAndSetsUpTheMonitor) {
  const std::string upper = MakeFolder("Docs");
  const std::string lower = MakeFolder("docs");
  prompter.folderChoices = {QString::fromStdString(upper), QString::fromStdString(lower), QString::fromStdString(upper)};
  CreateAndShow();

  ui().AddFolderButton()->click();
  EXPECT_EQ(ListedFolders(), std::vector<std::string>{upper});
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), upper + "\r\n");
  EXPECT_EQ(form.Engine().Settings().Folders(), std::vector<std::string>{upper});
  EXPECT_EQ(ui().StatusLine()->text(), "Folder monitor watches 1 directories.");

  ui().AddFolderButton()->click();  // another folder on a file system that tells case apart
  EXPECT_EQ(ListedFolders().size(), 2u);

  std::filesystem::remove(dataFolder + "/folders.dat");
  ui().StatusLine()->setText("before");
  ui().AddFolderButton()->click();  // already listed
  EXPECT_EQ(ListedFolders().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(dataFolder + "/folders.dat"));  // written all the same
  EXPECT_NE(ui().StatusLine()->text(), "before");                             // and the monitor set up
  EXPECT_EQ(form.Engine().Settings().Folders().size(), 2u);
  EXPECT_TRUE(PumpUntil([&] { return form.Engine().MonitorActive(); }));

  // The first dialog starts at the home folder, each later one at the folder chosen last.
  EXPECT_EQ(prompter.folderStarts,
            (std::vector<QString>{QDir::homePath(), QString::fromStdString(upper), QString::fromStdString(lower)}));
  EXPECT_EQ(prompter.folderTitles, std::vector<QString>(3, "Add a folder to back up"));
  EXPECT_FALSE(form->Tray().BalloonTitle() == "Folder added");
}

struct FolderOrderCase {
  const char* name;
  std::vector<std::string> saved;   // as "folders.dat" holds them
  std::string added;                // through the Add button
  std::vector<std::string> listed;  // the list, and the file it writes, in this order
};

class FolderOrderTest : public SettingsWindowTest, public ::testing::WithParamInterface<FolderOrderCase> {};

// The list sorts as the queue does: letter case ignored, names that differ only in case
// by their bytes; the file is written in the list's order.
TEST_P(FolderOrderTest, TheListAndItsFileSortAsTheQueue) {
  const FolderOrderCase& given = GetParam();
  std::string saved;
  for (const std::string& name : given.saved) saved += MakeFolder(name) + "\r\n";
  WriteFile(dataFolder + "/folders.dat", saved);
  prompter.folderChoices = {QString::fromStdString(MakeFolder(given.added))};
  CreateAndShow();
  ui().AddFolderButton()->click();

  std::vector<std::string> expected;
  std::string written;
  for (const std::string& name : given.listed) {
    expected.push_back(folder / name);
    written += folder / name + "\r\n";
  }
  EXPECT_EQ(ListedFolders(), expected);
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), written);
}

// Plain byte order would fail most of these. For "b", "A", "B", "a" it gives A, B, a, b, where the
// list has A, a, B, b. Among names equal but for case the bytes do decide: "DOCS", "Docs", "docs",
// as capitals have the lower codes. The accented name, written in UTF-8 bytes, sorts beside "Ete"
// and before "f", though its first byte is higher than any ASCII letter.
INSTANTIATE_TEST_SUITE_P(
    Names, FolderOrderTest,
    ::testing::Values(
        FolderOrderCase{"CaseIsIgnored", {"Zebra", "archive", "Documents", "music"}, "Backups",
                        {"archive", "Backups", "Documents", "music", "Zebra"}},
        FolderOrderCase{"AnAddedLowerCaseNameGoesAmongTheOthers", {"Beta", "Delta"}, "charlie",
                        {"Beta", "charlie", "Delta"}},
        FolderOrderCase{"NamesThatDifferInCaseOnlyGoByTheirBytes", {"docs", "DOCS", "b"}, "Docs",
                        {"b", "DOCS", "Docs", "docs"}},
        FolderOrderCase{"CaseCountsLessThanTheLetters", {"b", "A", "B"}, "a", {"A", "a", "B", "b"}},
        FolderOrderCase{"AnAccentCountsMoreThanCase", {"f", "\xC3\xA9t\xC3\xA9", "Ete"}, "ETE",
                        {"ETE", "Ete", "\xC3\xA9t\xC3\xA9", "f"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWindowTest, AFirstRunShowsTheAddBalloonEvenWhenTheDialogIsCancelled) {
  CreateAndShow(/*firstRun=*/true);
  ui().StatusLine()->setText("before");
  ui().AddFolderButton()->click();
  EXPECT_TRUE(ListedFolders().empty());
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), "");
  EXPECT_NE(ui().StatusLine()->text(), "before");
  EXPECT_TRUE(form->Tray().BalloonShown());
  EXPECT_EQ(form->Tray().BalloonTitle(), "Folder added");
  EXPECT_EQ(form->Tray().BalloonIcon(), TrayIcon::BalloonKind::Information);
}

// The balloon names the button as the window shows it, and asks for a storage folder
// while none is chosen: without one nothing is copied.
TEST_F(SettingsWindowTest, TheAddBalloonNamesTheScanButtonAndAsksForAStorageFolderWhileNoneIsChosen) {
  const std::string watched = MakeFolder("watched");
  const std::string storage = MakeFolder("storage");
  prompter.folderChoices = {QString::fromStdString(watched), QString::fromStdString(watched)};
  CreateAndShow(/*firstRun=*/true);
  ui().AddFolderButton()->click();
  EXPECT_EQ(form->Tray().BalloonText(), "Choose a storage folder with the \"...\" button, then press \"Scan folders\" to "
                                      "scan this folder for files");
  ui().StorageFolderEdit()->setText(QString::fromStdString(storage));
  ui().AddFolderButton()->click();
  EXPECT_EQ(form->Tray().BalloonText(), "Press \"Scan folders\" to scan this folder for files");
}

TEST_F(SettingsWindowTest, RemoveDeletesTheSelectedLinesAndRewritesTheList) {
  const std::string a = MakeFolder("a"), b = MakeFolder("b"), c = MakeFolder("c");
  WriteFile(dataFolder + "/folders.dat", a + "\r\n" + b + "\r\n" + c + "\r\n");
  CreateAndShow();
  ui().FolderList()->item(0)->setSelected(true);
  ui().FolderList()->item(2)->setSelected(true);
  ui().RemoveFolderButton()->click();
  EXPECT_EQ(ListedFolders(), std::vector<std::string>{b});
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), b + "\r\n");
  EXPECT_EQ(form.Engine().Settings().Folders(), std::vector<std::string>{b});
  EXPECT_EQ(ui().StatusLine()->text(), "Folder monitor watches 1 directories.");

  ui().FolderList()->clearSelection();
  std::filesystem::remove(dataFolder + "/folders.dat");
  ui().StatusLine()->setText("before");
  ui().RemoveFolderButton()->click();
  EXPECT_EQ(ListedFolders(), std::vector<std::string>{b});
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), b + "\r\n");
  EXPECT_NE(ui().StatusLine()->text(), "before");
}

TEST_F(SettingsWindowTest, AnUnwritableFolderListKeepsTheChangeLogsAndSkipsTheRest) {
  const std::string a = MakeFolder("a");
  std::filesystem::create_directories(dataFolder + "/folders.dat");  // a folder in the file's place
  prompter.folderChoices = {QString::fromStdString(a)};
  CreateAndShow(/*firstRun=*/true);
  form->Tray().HideBalloon();
  ui().StatusLine()->setText("before");

  ui().AddFolderButton()->click();
  EXPECT_EQ(ListedFolders(), std::vector<std::string>{a});
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("Cannot create file \"" + dataFolder + "/folders.dat\""));
  EXPECT_EQ(ui().StatusLine()->text(), "before");  // no monitor set-up
  EXPECT_FALSE(form->Tray().BalloonShown());

  ui().FolderList()->item(0)->setSelected(true);
  ui().RemoveFolderButton()->click();
  EXPECT_TRUE(ListedFolders().empty());
  EXPECT_EQ(ui().StatusLine()->text(), "before");
}

TEST_F(SettingsWindowTest, SaveAndOpenCarryTheListThroughAFileOfTheUsersChoice) {
  const std::string a = MakeFolder("a"), b = MakeFolder("b");
  WriteFile(dataFolder + "/folders.dat", a + "\r\n" + b + "\r\n");
  const std::string listFile = folder / "lists/mine.txt";
  std::filesystem::create_directories(folder / "lists");
  prompter.saveChoices = {QString::fromStdString(listFile)};
  prompter.openChoices = {QString::fromStdString(listFile)};
  CreateAndShow();

  ui().SaveListButton()->click();
  EXPECT_EQ(prompter.saveDialogs, std::vector<QString>{"Save folder list (txt)"});
  EXPECT_EQ(ReadFile(listFile), a + "\r\n" + b + "\r\n");

  ui().FolderList()->selectAll();
  ui().RemoveFolderButton()->click();
  ASSERT_TRUE(ListedFolders().empty());
  ui().StatusLine()->setText("before");
  Mark();
  ui().OpenListButton()->click();
  EXPECT_EQ(prompter.openDialogs, 1);
  EXPECT_EQ(ListedFolders(), (std::vector<std::string>{a, b}));
  EXPECT_TRUE(Saved());
  // Neither the monitor nor "folders.dat" follows the opened list yet.
  EXPECT_EQ(ui().StatusLine()->text(), "before");
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), "");
}

TEST_F(SettingsWindowTest, FailingSaveOrOpenLogsAndChangesNothingElse) {
  const std::string a = MakeFolder("a");
  WriteFile(dataFolder + "/folders.dat", a + "\r\n");
  WriteFile(folder / "plain", "x");
  const std::string unwritable = folder / "plain/list.txt";
  const std::string missing = folder / "missing.txt";
  prompter.saveChoices = {QString::fromStdString(unwritable)};
  prompter.openChoices = {QString::fromStdString(missing)};
  CreateAndShow();
  Mark();

  ui().SaveListButton()->click();
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("Cannot create file \"" + unwritable + "\""));
  ui().OpenListButton()->click();
  EXPECT_THAT(form->LogText().toStdString(), HasSubstr("Cannot open file \"" + missing + "\""));
  EXPECT_EQ(ListedFolders(), std::vector<std::string>{a});
  EXPECT_FALSE(Saved());
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), a + "\r\n");
}

// ---- Check boxes ----

struct BoxCase {
  const char* name;
  QCheckBox* (MainWindowControls::*box)() const;
  bool setsUpMonitor;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class CheckBoxTest : public SettingsWindowTest, public ::testing::WithParamInterface<BoxCase> {};

// The box and the engine agree however the box was changed: the mouse, the Space key, or
// an assistive tool's action.
TEST_P(CheckBoxTest, EveryChangeOfTheBoxIsAppliedAndSaved) {
  CreateAndShow();
  QCheckBox* box = (ui().*GetParam().box)();
  const std::string key = box == ui().RealTimeBox()       ? "cbAutoClone_Checked"
                          : box == ui().ChangedOnlyBox()  ? "cbCO_Checked"
                          : box == ui().ResetMarkBox()    ? "cbSA_Checked"
                          : box == ui().KeepVersionsBox() ? "KeepVersions"
                                                          : "cbMini_Checked";
  auto flagText = [](bool on) { return std::string(on ? "TRUE" : "FALSE"); };
  auto engineValue = [&]() -> std::optional<bool> {
    const EngineOptions options = form.Engine().Settings().Options();
    if (box == ui().RealTimeBox()) return options.realTime;
    if (box == ui().ChangedOnlyBox()) return options.changedOnly;
    if (box == ui().ResetMarkBox()) return options.resetMark;
    if (box == ui().KeepVersionsBox()) return options.keepVersions;
    return std::nullopt;  // the window's own option
  };
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
  ASSERT_NE(accessible, nullptr);
  ASSERT_NE(accessible->actionInterface(), nullptr);

  struct Step {
    const char* name;
    std::function<void()> act;
    bool toggles;
  };
  const std::vector<Step> steps = {
      {"mouse released over the box", [&] { MouseOn(box, true); }, true},
      {"mouse released away", [&] { MouseOn(box, false); }, false},
      {"Space key", [&] { QTest::keyClick(box, Qt::Key_Space); }, true},
      {"Space key again", [&] { SpaceKey(box); }, true},
      {"assistive tool", [&] { accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction()); }, true},
  };
  bool expectedState = box->isChecked();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Mark();
    ui().StatusLine()->setText("before");
    step.act();
    Pump();
    if (step.toggles) expectedState = !expectedState;
    EXPECT_EQ(box->isChecked(), expectedState);
    EXPECT_EQ(Saved(), step.toggles);
    if (step.toggles) {
      EXPECT_EQ(Stored(key), flagText(expectedState));
    }
    if (const std::optional<bool> applied = engineValue()) {
      EXPECT_EQ(*applied, expectedState);
    }
    EXPECT_EQ(ui().StatusLine()->text() != "before", step.toggles && GetParam().setsUpMonitor);
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, CheckBoxTest,
                         ::testing::Values(BoxCase{"RealTime", &MainWindowControls::RealTimeBox, true},
                                           BoxCase{"ChangedOnly", &MainWindowControls::ChangedOnlyBox, false},
                                           BoxCase{"Archive", &MainWindowControls::ResetMarkBox, false},
                                           BoxCase{"KeepVersions", &MainWindowControls::KeepVersionsBox, false},
                                           BoxCase{"Minimized", &MainWindowControls::StartMinimizedBox, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsWindowTest, StartWithWindowsWritesOrRemovesTheEntryWhateverChangedTheBox) {
  const std::string elsewhere = "[Desktop Entry]\nType=Application\nName=Replivo\nExec=/opt/other\n";
  WriteFile(autostartEntry, elsewhere);
  CreateAndShow();
  ASSERT_TRUE(ui().AutostartBox()->isChecked());
  SpaceKey(ui().AutostartBox());  // cleared by key
  ASSERT_TRUE(PumpUntil([&] { return !testing::Exists(autostartEntry); }, 2000));
  EXPECT_FALSE(ui().AutostartBox()->isChecked());

  MouseOn(ui().AutostartBox(), true);  // ticked
  ASSERT_TRUE(PumpUntil([&] { return testing::Exists(autostartEntry); }, 2000));
  EXPECT_THAT(ReadFile(autostartEntry), HasSubstr(QCoreApplication::applicationFilePath().toStdString()));

  QTest::keyClick(ui().AutostartBox(), Qt::Key_Space);  // cleared
  ASSERT_TRUE(PumpUntil([&] { return !testing::Exists(autostartEntry); }, 2000));

  WriteFile(autostartEntry, elsewhere);
  MouseOn(ui().AutostartBox(), false);  // released away: the box is unchanged, and so is the entry
  Pump();
  EXPECT_FALSE(ui().AutostartBox()->isChecked());
  EXPECT_EQ(ReadFile(autostartEntry), elsewhere);
  EXPECT_THAT(form->LogText().toStdString(), Not(HasSubstr("Cannot")));
}

// The login entry starts the program with the data folder this start was given, and with
// none when none was given, so that it then follows the default.
TEST_F(SettingsWindowTest, TheLoginEntryCarriesTheDataFolderThisStartWasGiven) {
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  ASSERT_EQ(program.find_first_of(" \"'\\$`%"), std::string::npos) << "the test expects a plain path";
  struct Case {
    std::string dataFolderArgument;
    std::string exec;
  } cases[] = {
      {"", program},
      {"/srv/replivo data", program + R"( --data-dir "/srv/replivo data")"},
  };
  for (const Case& c : cases) {
    form.Create({dataFolder, false, &settings, &prompter, true, c.dataFolderArgument});
    form->show();
    Pump();
    MouseOn(ui().AutostartBox(), true);
    ASSERT_TRUE(PumpUntil([&] { return testing::Exists(autostartEntry); }, 2000));
    EXPECT_THAT(ReadFile(autostartEntry), HasSubstr("\nExec=" + c.exec + "\n"));
    form->Shutdown();
    form.reset();
    std::filesystem::remove(autostartEntry);
  }
}

TEST_F(SettingsWindowTest, AStartWithWindowsFailureGoesToTheLogAndKeepsTheBox) {
  WriteFile(configHome + "/autostart", "a file where the folder belongs");
  CreateAndShow();
  MouseOn(ui().AutostartBox(), true);
  ASSERT_TRUE(PumpUntil([&] { return form->LogText().contains("Cannot"); }, 2000));
  EXPECT_TRUE(ui().AutostartBox()->isChecked());
  EXPECT_TRUE(prompter.errors.empty());
  EXPECT_TRUE(prompter.warnings.empty());
}

// ---- The storage folder box ----

// The program ends with a folder half typed into the box, which has the focus: the window's
// end is no finished edit, and the folder in effect stays.
TEST_F(SettingsWindowTest, AWindowThatGoesWithAFolderHalfTypedLeavesTheFolderInEffect) {
  const std::string old = MakeFolder("old");
  store.WriteText(kSection, "StorageDir_Text", old);
  CreateAndShow();
  QLineEdit* box = ui().StorageFolderEdit();
  box->activateWindow();
  box->setFocus();
  box->end(false);
  QTest::keyClicks(box, "-half");
  ASSERT_TRUE(box->hasFocus());
  form->Shutdown();
  form.DestroyWindow();
  EXPECT_EQ(form.Engine().Settings().Options().storageFolder, old);
}

// The user types a new storage folder over the old one while files are copied. Every text
// on the way ("/", "/s", "/sr"...) names a folder that exists or does not: none of them may
// receive a copy or a marker, or raise a warning. The folder takes effect at Enter.
TEST_F(SettingsWindowTest, ATypedStorageFolderTakesEffectAtEnterNotAtEveryKey) {
  const std::string old = MakeFolder("old");
  const std::string typed = MakeFolder("new/backup");
  store.WriteText(kSection, "StorageDir_Text", old);
  CreateAndShow();
  ASSERT_EQ(form.Engine().Settings().Options().storageFolder, old);
  form->Tray().HideBalloon();  // the show's own ("Please select folders to monitor!")

  // A run that copies one more file; the path of its source, "" when the run did not end.
  testing::RecordingSink sink;
  int files = 0;
  auto copyAFile = [&] {
    const std::string path = folder / ("src/f" + std::to_string(files++));
    WriteFile(path, "x");
    form.State().Enqueue(path, 1, sink);
    form.Engine().Do(commands::StartCloneRun{RunOrigin::User});
    const bool ended = PumpUntil([&] { return !form.Engine().Cloning() && form.State().QueueCount() == 0; });
    return ended ? path : std::string();
  };
  QLineEdit* box = ui().StorageFolderEdit();
  box->setFocus();
  box->end(false);
  // After each key a file is copied, so that a text taken at once would receive it.
  auto afterKey = [&](const std::string& key) {
    SCOPED_TRACE("after " + key + ", the box reads " + box->text().toStdString());
    const std::string copied = copyAFile();
    ASSERT_NE(copied, "");
    EXPECT_TRUE(testing::Exists(old + copied));
    EXPECT_EQ(form.Engine().Settings().Options().storageFolder, old);
    EXPECT_FALSE(ui().StorageFolderNote()->isVisible());
    EXPECT_FALSE(form->Tray().Warning());
    EXPECT_FALSE(form->Tray().BalloonShown() && form->Tray().BalloonIcon() == TrayIcon::BalloonKind::Warning)
        << form->Tray().BalloonText().toStdString();
  };
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(box, Qt::Key_Backspace);
    afterKey("Backspace");
  }
  for (const char key : std::string("new/backup")) {
    QTest::keyClick(box, key);
    afterKey(std::string(1, key));
  }
  ASSERT_EQ(box->text().toStdString(), typed);
  EXPECT_EQ(Stored("StorageDir_Text"), old);  // a save while typing keeps the folder in effect

  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(form.Engine().Settings().Options().storageFolder, typed);
  EXPECT_EQ(Stored("StorageDir_Text"), typed);
  // The next copies go to the typed folder.
  const std::string later = copyAFile();
  ASSERT_NE(later, "");
  EXPECT_EQ(ReadFile(typed + later), "x");

  // Every copy went to the old folder or the typed one; nothing landed anywhere else.
  std::vector<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) top.push_back(entry.path().filename());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"data", "new", "old", "src"}));
  std::vector<std::string> inNew;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "new")) inNew.push_back(entry.path().filename());
  EXPECT_EQ(inNew, std::vector<std::string>{"backup"});
  int copies = 0;
  for (int i = 0; i < files; ++i) {
    const std::string source = folder / ("src/f" + std::to_string(i));
    copies += testing::Exists(old + source) + testing::Exists(typed + source);
  }
  EXPECT_EQ(copies, files);
  form.Engine().PublishTick();
  EXPECT_THAT(form->LogText().toStdString(), Not(HasSubstr("Storage folder not found")));
}

// A storage folder whose name is no UTF-8 (a Latin-1 name from an older system): the box
// shows what it can, and the engine and the settings file keep the name's bytes.
TEST_F(SettingsWindowTest, AStorageFolderNameThatIsNoUtf8KeepsItsBytes) {
  const std::string storage = folder / "Sicherung f\xFCr alle";
  std::filesystem::create_directories(storage);
  std::filesystem::create_directories(dataFolder);
  WriteFile(settingsPath, "[Replivo]\r\nStorageDir_Text=" + storage + "\r\n\r\n");
  LoadStore();
  CreateAndShow();
  EXPECT_EQ(form.Engine().Settings().Options().storageFolder, storage);
  EXPECT_TRUE(form.Engine().StorageFolderExists());
  EXPECT_FALSE(ui().StorageFolderNote()->isVisible());
  EXPECT_FALSE(form->Tray().Warning());
  MouseOn(ui().ChangedOnlyBox(), true);  // a save while the name is shown
  Pump();
  EndRun();
  EXPECT_THAT(ReadFile(settingsPath), HasSubstr("\r\nStorageDir_Text=" + storage + "\r\n"));
}

// A folder list line of megabytes, as only a damaged file holds one, is shown by its start;
// the folder list and its file keep it whole.
TEST_F(SettingsWindowTest, AHugeFolderListEntryIsShownCutShortAndKeptWhole) {
  const std::string huge = "/" + std::string(4 << 20, 'x');
  const std::string listed = MakeFolder("listed");
  WriteFile(dataFolder + "/folders.dat", huge + "\r\n" + listed + "\r\n");
  CreateAndShow();
  ASSERT_EQ(ui().FolderList()->count(), 2);
  EXPECT_EQ(ui().FolderList()->item(0)->text().toStdString(), listed);
  const QString shown = ui().FolderList()->item(1)->text();
  EXPECT_LE(shown.size(), 1024);
  EXPECT_TRUE(shown.startsWith(QString::fromStdString(huge.substr(0, 200)))) << shown.left(300).toStdString();
  EXPECT_EQ(form.Engine().Settings().Folders(), (std::vector<std::string>{listed, huge}));
  ui().RemoveFolderButton()->click();  // nothing selected: the list is written as it is
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), listed + "\r\n" + huge + "\r\n");
}

}  // namespace
}  // namespace replivo
