/*
 * Checks the way of a setting from an edit to the file: UserSettings applies an edit at once,
 * SaveSettings puts the options and the window placement into the ProgramSettings store, and the
 * controller writes that store to disk later. SettingsSaveTick starts the delayed write while the
 * program runs, and FlushSettings writes at the end. Time comes from a stepped clock, so the delay
 * is tested to the millisecond without waiting. The folder list goes its own way through commands
 * and "folders.dat". Options must be restored with RestoreOptions before a save may write them.
 */
#include "app/Controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ProgramSettings.h"
#include "app/SettingsFileWriter.h"
#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/SteppedClock.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using replivo::testing::PumpUntil;

using ::testing::HasSubstr;
using replivo::testing::ReadFile;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

constexpr const char* kSection = "Replivo";

// Gives each test a controller that is not started yet, over a store and a clock the test can
// reach. Tests put stored values in place first and then call Start, because the start reads them.
class ControllerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    replivo::testing::CoreApplication();
    QObject::connect(&controller.Settings(), &UserSettings::OptionsChanged, [this] { ++optionsShown; });
    QObject::connect(&controller.Settings(), &UserSettings::FoldersChanged, [this] { ++foldersShown; });
    QObject::connect(&controller, &Controller::LogLines, [this](const QStringList& lines) { log += lines; });
    QObject::connect(&controller, &Controller::StatusChanged, [this](const QString& text) { status = text; });
  }
  // Some tests call Shutdown themselves before flushing, so here it may run a second time on the
  // same controller.
  void TearDown() override { controller.Shutdown(); }

  // Reads the store in memory, which a save changes at once; OnDisk loads the file afresh and lags
  // behind until a write is done. "<absent>" tells a missing key from an empty value.
  std::string Stored(const std::string& key) { return settings.Store().ReadText(kSection, key).value_or("<absent>"); }
  std::string MakeFolder(const std::string& name) {
    std::filesystem::create_directories(folder / name);
    return folder / name;
  }
  bool Logged(const std::string& part) {
    // The tick delivers the lines logged so far through LogLines. They are added to log and never
    // cleared, so this can be asked again and again while waiting for a line.
    controller.PublishTick();
    return log.join('\n').toStdString().find(part) != std::string::npos;
  }

  // What the file on disk holds now.
  std::string OnDisk(const std::string& key) {
    return SettingsStore::Load(settingsPath).ReadText(kSection, key).value_or("<absent>");
  }
  // The early write's moment comes, and not a millisecond sooner.
  ::testing::AssertionResult WrittenAfter(std::chrono::milliseconds wait) {
    // For a wait of 1000 ms the clock goes to 999, where the tick must decline, and then to 1000,
    // where it must accept. A true tick means that the write was started, not that the file is
    // there; OnDiskBecomes waits for that.
    clock.Step(wait - std::chrono::milliseconds(1));
    if (controller.SettingsSaveTick()) return ::testing::AssertionFailure() << "written before the moment came";
    clock.Step(std::chrono::milliseconds(1));
    if (!controller.SettingsSaveTick()) return ::testing::AssertionFailure() << "not written when the moment came";
    return ::testing::AssertionSuccess();
  }
  // The write runs on a thread of its own.
  bool OnDiskBecomes(const std::string& key, const std::string& value) {
    // Loads the file again at each look, as the content changes from another thread.
    return PumpUntil([&] { return OnDisk(key) == value; });
  }

  TempFolder folder;
  std::string dataFolder = folder / "data";
  std::string settingsPath = folder / "data/settings.dat";
  // The store and the clock are declared before the controller, which is given the store's address
  // and the clock's function; members are destroyed in reverse order, so both outlive it.
  ProgramSettings settings{settingsPath};
  replivo::testing::SteppedClock clock;
  Controller controller{ControllerSetup{dataFolder, &settings, {}, {}, clock.Function()}};
  WindowPlacement placement{1, 0, 96, "(800x600)", "-1,-1,-1,-1", "0,0,765,472"};
  int optionsShown = 0;
  int foldersShown = 0;
  QStringList log;
  QString status;
};

// The stored options reach the engine when they are restored; until then a save writes
// the placement only, never the defaults over the stored options.
TEST_F(ControllerSettingsTest, OptionsReachTheEngineWhenRestoredAndAreNeverSavedBefore) {
  // The stored values are the opposite of the defaults where that matters: changedOnly is true by
  // default, so a stored FALSE shows whether the default or the stored value is in use.
  settings.Store().WriteFlag(kSection, "cbCO_Checked", false);
  settings.Store().WriteFlag(kSection, "cbMini_Checked", true);
  settings.Store().WriteText(kSection, "StorageDir_Text", "/stored");
  settings.Store().WriteInteger(kSection, "VersionMaxAgeDays", 45);
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  EXPECT_TRUE(controller.Settings().Options().changedOnly);

  // The restore has not happened yet, so this save may add the placement but must leave the option
  // keys alone. cbSA_Checked, which was never stored, has to stay absent.
  controller.Settings().SaveSettings(placement);
  EXPECT_EQ(Stored("FormVersion"), "0");
  EXPECT_EQ(Stored("cbCO_Checked"), "FALSE");
  EXPECT_EQ(Stored("cbMini_Checked"), "TRUE");
  EXPECT_EQ(Stored("cbSA_Checked"), "<absent>");

  controller.Settings().RestoreOptions();
  EXPECT_EQ(optionsShown, 1);
  EXPECT_FALSE(controller.Settings().Options().changedOnly);
  EXPECT_EQ(controller.Settings().Options().storageFolder, "/stored");
  EXPECT_EQ(controller.Settings().Options().versionMaxAgeDays, 45);
  EXPECT_TRUE(controller.Settings().OptionsOfWindow().startMinimized);
  // The same call now writes the options too, and cbSA_Checked appears with its default.
  controller.Settings().SaveSettings(placement);
  EXPECT_EQ(Stored("cbSA_Checked"), "TRUE");
  EXPECT_EQ(Stored("StorageDir_Text"), "/stored");
  EXPECT_EQ(Stored("VersionMaxAgeDays"), "45");
}

// One edit and what must follow from it: the call to make, the test that it took effect, the key
// and text in the store, and whether the folder monitor is set up again.
struct EditCase {
  const char* name;
  std::function<void(Controller&)> edit;
  std::function<bool(const Controller&)> applied;
  const char* key;    // empty: not stored
  const char* value;  // as the file holds it after the save
  bool setsUpMonitor;
};

// GoogleTest finds this by the type of its argument and prints the case's name with a failure,
// instead of the bytes of the struct. It has to stay in the namespace of EditCase.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class EditTest : public ControllerSettingsTest, public ::testing::WithParamInterface<EditCase> {};

// Each edit takes effect at once, is shown, and is written at the next save; the file
// holds the stored value until then.
TEST_P(EditTest, AnEditTakesEffectAtOnceAndIsSavedAtTheNextSave) {
  const EditCase& c = GetParam();
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  controller.Settings().RestoreOptions();
  // The first save puts the defaults into the store, so that the key exists and before holds a
  // real value to compare with.
  controller.Settings().SaveSettings(placement);
  const std::string before = *c.key != '\0' ? Stored(c.key) : "";
  // RestoreOptions has already raised the count, so it starts again from zero for the edit alone.
  optionsShown = 0;
  // A marker text: if the edit sets up the monitor, a status message replaces it, and otherwise it
  // must still stand.
  status = "before";

  c.edit(controller);

  EXPECT_TRUE(c.applied(controller));
  EXPECT_EQ(optionsShown, 1);
  EXPECT_EQ(status != "before", c.setsUpMonitor) << status.toStdString();
  // An edit without a key, such as Sensitivity, is not stored, so there is nothing more to
  // compare.
  if (*c.key == '\0') return;
  EXPECT_EQ(Stored(c.key), before);
  controller.Settings().SaveSettings(placement);
  EXPECT_EQ(Stored(c.key), c.value);
}

// RealTimeOff and Sensitivity are the two cases that set up the monitor. For NoStorageFolder the
// file holds a prompt text in place of an empty path, and that text is the same before and after
// the edit. The names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditTest,
    ::testing::Values(
        EditCase{"RealTimeOff", [](Controller& c) { c.Settings().SetOption(UserSettings::Option::RealTime, false); },
                 [](const Controller& c) { return !c.Settings().Options().realTime; }, "cbAutoClone_Checked", "FALSE", true},
        EditCase{"ChangedOnlyOff", [](Controller& c) { c.Settings().SetOption(UserSettings::Option::ChangedOnly, false); },
                 [](const Controller& c) { return !c.Settings().Options().changedOnly; }, "cbCO_Checked", "FALSE", false},
        EditCase{"ResetMarkOff", [](Controller& c) { c.Settings().SetOption(UserSettings::Option::ResetMark, false); },
                 [](const Controller& c) { return !c.Settings().Options().resetMark; }, "cbSA_Checked", "FALSE", false},
        EditCase{"KeepVersionsOff", [](Controller& c) { c.Settings().SetOption(UserSettings::Option::KeepVersions, false); },
                 [](const Controller& c) { return !c.Settings().Options().keepVersions; }, "KeepVersions", "FALSE", false},
        EditCase{"StartMinimizedOn", [](Controller& c) { c.Settings().SetOption(UserSettings::Option::StartMinimized, true); },
                 [](const Controller& c) { return c.Settings().OptionsOfWindow().startMinimized; }, "cbMini_Checked", "TRUE",
                 false},
        EditCase{"LogShown", [](Controller& c) { c.Settings().SetOption(UserSettings::Option::LogVisible, true); },
                 [](const Controller& c) { return c.Settings().OptionsOfWindow().logVisible; }, "LOG_Visible", "TRUE", false},
        EditCase{"VersionAge", [](Controller& c) { c.Settings().SetVersionMaxAgeDays(91); },
                 [](const Controller& c) { return c.Settings().Options().versionMaxAgeDays == 91; }, "VersionMaxAgeDays", "91",
                 false},
        EditCase{"StorageFolder", [](Controller& c) { c.Settings().SetStorageFolder("/elsewhere"); },
                 [](const Controller& c) { return c.Settings().Options().storageFolder == "/elsewhere"; }, "StorageDir_Text",
                 "/elsewhere", false},
        EditCase{"NoStorageFolder", [](Controller& c) { c.Settings().SetStorageFolder(""); },
                 [](const Controller& c) { return c.Settings().Options().storageFolder.empty(); }, "StorageDir_Text",
                 "Select storage directory...", false},
        EditCase{"Sensitivity", [](Controller& c) { c.Settings().SetSensitivity(3); },
                 [](const Controller& c) { return c.Settings().Options().sensitivity == 3; }, "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The list is kept in the queue's order, a folder is listed once by its exact bytes, and
// each add or remove writes "folders.dat"; an opened list is shown and used, and reaches
// "folders.dat" only with the next add or remove.
TEST_F(ControllerSettingsTest, TheFolderListIsKeptSortedWrittenOnChangeAndOpenedWithoutWriting) {
  // The names are chosen to show that order is not by bytes: bytes would give Docs, Zebra,
  // archive, as capitals come first, while the list must read archive, Docs, Zebra.
  const std::string zebra = MakeFolder("Zebra"), archive = MakeFolder("archive"), docs = MakeFolder("Docs");
  // The file is written out of order, so the sorted list after the start shows that loading sorts
  // too.
  WriteFile(dataFolder + "/folders.dat", zebra + "\r\n" + archive + "\r\n");
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  EXPECT_EQ(controller.Settings().Folders(), (std::vector<std::string>{archive, zebra}));

  foldersShown = 0;
  controller.Do(commands::AddFolder{docs});
  EXPECT_EQ(foldersShown, 1);
  EXPECT_EQ(controller.Settings().Folders(), (std::vector<std::string>{archive, docs, zebra}));
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), archive + "\r\n" + docs + "\r\n" + zebra + "\r\n");
  EXPECT_EQ(status, "Folder monitor watches 3 directories.");

  // Neither command may change the list, so its size stays at 3.
  controller.Do(commands::AddFolder{docs});  // listed already
  controller.Do(commands::AddFolder{""});    // no folder chosen
  EXPECT_EQ(controller.Settings().Folders().size(), 3u);

  controller.Do(commands::RemoveFolders{{archive, zebra}});
  EXPECT_EQ(controller.Settings().Folders(), std::vector<std::string>{docs});
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), docs + "\r\n");

  const std::string listFile = folder / "mine.txt";
  WriteFile(listFile, zebra + "\r\n" + archive + "\r\n");
  // The marker must survive the opening, which shows that, unlike AddFolder above, it publishes no
  // new status text.
  status = "before";
  foldersShown = 0;
  controller.Do(commands::OpenFolderList{listFile});
  EXPECT_EQ(foldersShown, 1);
  EXPECT_EQ(controller.Settings().Folders(), (std::vector<std::string>{archive, zebra}));
  // The file still holds the list from the last removal, although the list in use has changed.
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), docs + "\r\n");
  EXPECT_EQ(status, "before");

  const std::string savedList = folder / "saved.txt";
  controller.Do(commands::SaveFolderListAs{savedList});
  EXPECT_EQ(ReadFile(savedList), archive + "\r\n" + zebra + "\r\n");
}

// ---- The file written while the program runs ----

// A change reaches the file a moment after it, without a close, in the very bytes the
// close then writes; a save that changes nothing writes nothing.
TEST_F(ControllerSettingsTest, AChangedStorageFolderIsOnDiskAMomentLaterInTheBytesOfTheClose) {
  // The counters are in the store from the beginning, so the early file already has their lines
  // when its bytes are compared with those of the close.
  settings.Store().WriteInteger(kSection, "queue_size", 0);
  settings.Store().WriteInteger(kSection, "clone_count", 3);
  settings.Store().WriteInteger(kSection, "clone_size", 300);
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  controller.Settings().RestoreOptions();
  controller.Settings().SaveSettings(placement);
  // The write of the first save is waited out, so that the next one can come from the storage
  // folder alone.
  ASSERT_TRUE(WrittenAfter(std::chrono::seconds(1)));
  ASSERT_TRUE(OnDiskBecomes("FormVersion", "0"));
  EXPECT_EQ(OnDisk("StorageDir_Text"), "Select storage directory...");

  const std::string storage = MakeFolder("storage");
  controller.Settings().SetStorageFolder(storage);
  controller.Settings().SaveSettings(placement);
  // The save has changed the store, but the file keeps its old text until the delay is over.
  EXPECT_EQ(OnDisk("StorageDir_Text"), "Select storage directory...");
  ASSERT_TRUE(WrittenAfter(std::chrono::seconds(1)));
  ASSERT_TRUE(OnDiskBecomes("StorageDir_Text", storage));
  const std::string early = ReadFile(settingsPath);

  controller.Settings().SaveSettings(placement);
  // Ten seconds are far beyond the one-second delay, so a false tick means that no write is
  // pending, not that it is still to come.
  clock.Step(std::chrono::seconds(10));
  EXPECT_FALSE(controller.SettingsSaveTick()) << "nothing changed";

  // The end goes in this order: the close is accepted, the controller shuts down, and the flush
  // then writes the file.
  ASSERT_TRUE(controller.Close(true));
  controller.Shutdown();
  ASSERT_TRUE(controller.FlushSettings());
  EXPECT_EQ(ReadFile(settingsPath), early);
}

// Changes that come one after another within the moment are one write that holds them all.
TEST_F(ControllerSettingsTest, ABurstOfChangesIsOneWriteOfTheLastOfThem) {
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  controller.Settings().RestoreOptions();
  // The delay counts from the first change: saves at 0, 400 and 800 ms are written at 1000 ms,
  // which is 200 ms after the last. If each save began the delay anew, the write would come at
  // 1800 ms.
  controller.Settings().SetOption(UserSettings::Option::ChangedOnly, false);
  controller.Settings().SaveSettings(placement);
  clock.Step(std::chrono::milliseconds(400));
  controller.Settings().SetOption(UserSettings::Option::ResetMark, false);
  controller.Settings().SaveSettings(placement);
  clock.Step(std::chrono::milliseconds(400));
  controller.Settings().SetOption(UserSettings::Option::ChangedOnly, true);
  controller.Settings().SaveSettings(placement);
  ASSERT_TRUE(WrittenAfter(std::chrono::milliseconds(200)));
  ASSERT_TRUE(OnDiskBecomes("cbSA_Checked", "FALSE"));
  // This option went to FALSE and back within the burst, and the file must hold the last value.
  EXPECT_EQ(OnDisk("cbCO_Checked"), "TRUE");
  clock.Step(std::chrono::seconds(10));
  EXPECT_FALSE(controller.SettingsSaveTick());
}

// Until the stored options are restored, the file keeps them, whatever the early write
// puts beside them.
TEST_F(ControllerSettingsTest, AnEarlyWriteBeforeTheRestoreKeepsTheStoredOptions) {
  WriteFile(settingsPath, "[Replivo]\r\ncbCO_Checked=FALSE\r\nStorageDir_Text=/stored\r\n\r\n");
  // The file was written after the store had been constructed, so the store has to read it now.
  settings.Load();
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  // These edits come before RestoreOptions. They change the options in use, but the save below
  // must not carry them over the stored ones.
  controller.Settings().SetOption(UserSettings::Option::ChangedOnly, true);
  controller.Settings().SetStorageFolder("/typed");
  controller.Settings().SaveSettings(placement);
  ASSERT_TRUE(WrittenAfter(std::chrono::seconds(1)));
  // The placement's key shows that the write did take place, which gives the unchanged options
  // below their meaning.
  ASSERT_TRUE(OnDiskBecomes("FormVersion", "0"));
  EXPECT_EQ(OnDisk("cbCO_Checked"), "FALSE");
  EXPECT_EQ(OnDisk("StorageDir_Text"), "/stored");
  EXPECT_EQ(OnDisk("cbSA_Checked"), "<absent>");
}

// An early write that fails is logged with the path and the reason; the file is tried
// again at the next change.
TEST_F(ControllerSettingsTest, AnEarlyWriteThatFailsIsLoggedAndTriedAgainAtTheNextChange) {
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  controller.Settings().RestoreOptions();
  // A folder in the place of the file makes the write fail whatever rights the test runs with.
  std::filesystem::create_directories(settingsPath);
  controller.Settings().SetOption(UserSettings::Option::ChangedOnly, false);
  controller.Settings().SaveSettings(placement);
  // The tick is true here as well, because the failure happens later on the writing thread and
  // shows itself in the log.
  ASSERT_TRUE(WrittenAfter(std::chrono::seconds(1)));
  ASSERT_TRUE(PumpUntil([&] { return Logged("Cannot create file \"" + settingsPath + "\""); }));
  clock.Step(std::chrono::seconds(10));
  EXPECT_FALSE(controller.SettingsSaveTick()) << "tried again without a change";

  // With the empty folder out of the way the path can be written, but it takes a new change to
  // start another write.
  std::filesystem::remove(settingsPath);
  controller.Settings().SetOption(UserSettings::Option::ResetMark, false);
  controller.Settings().SaveSettings(placement);
  ASSERT_TRUE(WrittenAfter(std::chrono::seconds(1)));
  ASSERT_TRUE(OnDiskBecomes("cbSA_Checked", "FALSE"));
  // This change belonged to the failed write. It reaches the disk with the next one, as the store
  // kept it.
  EXPECT_EQ(OnDisk("cbCO_Checked"), "FALSE");
}

// From the close on, the end writes the file, and nothing writes it before.
TEST_F(ControllerSettingsTest, TheCloseLeavesTheWriteToTheEnd) {
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  controller.Settings().RestoreOptions();
  controller.Settings().SetOption(UserSettings::Option::ChangedOnly, false);
  controller.Settings().SaveSettings(placement);
  ASSERT_TRUE(controller.Close(true));
  // The save before the close had a write pending; the close cancels it, so that even long after
  // its moment the tick declines and no file exists.
  clock.Step(std::chrono::seconds(10));
  EXPECT_FALSE(controller.SettingsSaveTick());
  EXPECT_FALSE(std::filesystem::exists(settingsPath));
  controller.Shutdown();
  ASSERT_TRUE(controller.FlushSettings());
  EXPECT_EQ(OnDisk("cbCO_Checked"), "FALSE");
}

// The writer keeps the order in which the copies were made, whichever thread writes.
TEST(SettingsFileWriterTest, ACopyMadeBeforeTheOneWrittenIsDropped) {
  // Turns are taken when the copies are made and fix their order. The newer copy is saved first
  // here, as could happen with two threads, and the older one must then not replace it.
  TempFolder folder;
  const std::string path = folder / "settings.dat";
  SettingsStore older(path);
  older.WriteText(kSection, "StorageDir_Text", "/older");
  SettingsStore newer(path);
  newer.WriteText(kSection, "StorageDir_Text", "/newer");
  SettingsFileWriter writer;
  const std::uint64_t olderTurn = writer.NextTurn();
  const std::uint64_t newerTurn = writer.NextTurn();
  EXPECT_TRUE(writer.Save(newer, newerTurn));
  // Dropping an outdated copy counts as success, so the result is true although the file stays as
  // it was.
  EXPECT_TRUE(writer.Save(older, olderTurn));
  EXPECT_EQ(ReadFile(path), newer.Text());
  SettingsStore newest(path);
  newest.WriteText(kSection, "StorageDir_Text", "/newest");
  // A turn taken later than the last one written is accepted again, so the writer is not closed by
  // a dropped copy.
  EXPECT_TRUE(writer.Save(newest, writer.NextTurn()));
  EXPECT_EQ(ReadFile(path), newest.Text());
}

// The counters are read at the start; a damaged one is named in the log and ends the
// start's reading there, and the save at the end keeps every line the file had.
TEST_F(ControllerSettingsTest, ADamagedSettingsFileIsReportedAndKeptWhole) {
  // Besides the damaged counter the file has a key that no code here uses, which must come through
  // the save untouched.
  WriteFile(dataFolder + "/settings.dat", "[Replivo]\r\nclone_count=many\r\nOther=kept\r\n");
  settings.Load();
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  EXPECT_TRUE(Logged("'many' is not a valid integer value"));
  controller.Settings().RestoreOptions();
  controller.Settings().SaveSettings(placement);
  ASSERT_TRUE(controller.FlushSettings());
  const std::string saved = ReadFile(dataFolder + "/settings.dat");
  // The line breaks on both sides make the match a whole line, not a part of a longer one.
  EXPECT_THAT(saved, HasSubstr("\r\nOther=kept\r\n"));
  EXPECT_THAT(saved, HasSubstr("\r\ncbCO_Checked=TRUE\r\n"));
}

// A settings file that cannot be written is logged with its path and fails the flush.
TEST_F(ControllerSettingsTest, ASettingsFileThatCannotBeWrittenIsLoggedAndReported) {
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  // A folder with the file's name makes the write fail.
  std::filesystem::create_directories(dataFolder + "/settings.dat");
  controller.Settings().SaveSettings(placement);
  // The flush gives the failure back to its caller, and the log line below is still delivered
  // afterwards.
  EXPECT_FALSE(controller.FlushSettings());
  EXPECT_TRUE(Logged("Cannot create file \"" + dataFolder + "/settings.dat\""));
}

}  // namespace
}  // namespace replivo
