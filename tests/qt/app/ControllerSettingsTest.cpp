/*
 * Runs a Controller on a temporary data folder and checks what its edits do to the engine's
 * options, the folder list, the settings and the log. Each test starts the controller and pumps
 * the event loop until Loading() is false, because the start finishes asynchronously. Options take
 * part in saving only after RestoreOptions; SaveSettings then puts them into the settings, and
 * FlushSettings reports whether the file could be written. The fixture's signal handlers count or
 * collect what a window would have been shown.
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
#include "support/CoreApplication.h"
#include "support/PumpUntil.h"
#include "support/TempFolder.h"

namespace replivo {
namespace {

using replivo::testing::PumpUntil;

using ::testing::HasSubstr;
using replivo::testing::ReadFile;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

// The damaged-file test spells this section out by hand as "[Replivo]", so the two must stay the
// same.
constexpr const char* kSection = "Replivo";

class ControllerSettingsTest : public ::testing::Test {
 protected:
  // The application object comes first, since the controller's asynchronous work needs an event
  // loop to pump. The lambdas are connected without a context object, so they run directly where
  // the signal is emitted. The log gathers lines over the whole test, while the status keeps just
  // the latest text.
  void SetUp() override {
    replivo::testing::CoreApplication();
    QObject::connect(&controller, &Controller::OptionsChanged, [this] { ++optionsShown; });
    QObject::connect(&controller, &Controller::FoldersChanged, [this] { ++foldersShown; });
    QObject::connect(&controller, &Controller::LogLines, [this](const QStringList& lines) { log += lines; });
    QObject::connect(&controller, &Controller::StatusChanged, [this](const QString& text) { status = text; });
  }
  // The counters, log and status are declared after the controller and so are destroyed before it.
  // Shutting down here means that signals sent while it stops still reach living members.
  void TearDown() override { controller.Shutdown(); }

  // "<absent>" sets a key that was never written apart from one stored with an empty value.
  std::string Stored(const std::string& key) { return settings.Store().ReadText(kSection, key).value_or("<absent>"); }
  std::string MakeFolder(const std::string& name) {
    std::filesystem::create_directories(folder / name);
    return folder / name;
  }
  // The tick is called by hand so that lines not yet published reach the log before it is
  // searched.
  bool Logged(const std::string& part) {
    controller.PublishTick();
    return log.join('\n').toStdString().find(part) != std::string::npos;
  }

  // The order of these members matters: the paths are built from the folder, and the controller
  // keeps a pointer to the settings, which must be constructed before it and outlive it.
  TempFolder folder;
  std::string dataFolder = folder / "data";
  ProgramSettings settings{folder / "data/settings.dat"};
  Controller controller{ControllerSetup{dataFolder, &settings, {}}};
  WindowPlacement placement{1, 0, 96, "(800x600)", "-1,-1,-1,-1", "0,0,765,472"};
  int optionsShown = 0;
  int foldersShown = 0;
  QStringList log;
  QString status;
};

// The stored options reach the engine when they are restored; until then a save writes
// the placement only, never the defaults over the stored options.
TEST_F(ControllerSettingsTest, OptionsReachTheEngineWhenRestoredAndAreNeverSavedBefore) {
  // changedOnly is true before the restore, so the stored value is false: an equal value could not
  // show whether it had been read.
  settings.Store().WriteFlag(kSection, "cbCO_Checked", false);
  settings.Store().WriteFlag(kSection, "cbMini_Checked", true);
  settings.Store().WriteText(kSection, "StorageDir_Text", "/stored");
  settings.Store().WriteInteger(kSection, "VersionMaxAgeDays", 45);
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  EXPECT_TRUE(controller.Options().changedOnly);

  controller.SaveSettings(placement);
  // FormVersion proves that the save did write something, while cbSA_Checked, which this test
  // never stored, is still absent. After the restore the same save writes it as TRUE.
  EXPECT_EQ(Stored("FormVersion"), "0");
  EXPECT_EQ(Stored("cbCO_Checked"), "FALSE");
  EXPECT_EQ(Stored("cbMini_Checked"), "TRUE");
  EXPECT_EQ(Stored("cbSA_Checked"), "<absent>");

  controller.RestoreOptions();
  EXPECT_EQ(optionsShown, 1);
  EXPECT_FALSE(controller.Options().changedOnly);
  EXPECT_EQ(controller.Options().storageFolder, "/stored");
  EXPECT_EQ(controller.Options().versionMaxAgeDays, 45);
  EXPECT_TRUE(controller.OptionsOfWindow().startMinimized);
  controller.SaveSettings(placement);
  EXPECT_EQ(Stored("cbSA_Checked"), "TRUE");
  EXPECT_EQ(Stored("StorageDir_Text"), "/stored");
  EXPECT_EQ(Stored("VersionMaxAgeDays"), "45");
}

struct EditCase {
  const char* name;
  std::function<void(Controller&)> edit;
  std::function<bool(const Controller&)> applied;
  const char* key;    // empty: not stored
  const char* value;  // as the file holds it after the save
  // Whether the edit must bring a new status text; the test sees this as the status no longer
  // being "before".
  bool setsUpMonitor;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class EditTest : public ControllerSettingsTest, public ::testing::WithParamInterface<EditCase> {};

// Each edit takes effect at once, is shown, and is written at the next save; the file
// holds the stored value until then.
TEST_P(EditTest, AnEditTakesEffectAtOnceAndIsSavedAtTheNextSave) {
  const EditCase& c = GetParam();
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  // Without the restore, the later save would leave the options out and no edit could be seen in
  // the settings. The first save then gives each key a value to compare with, and the resets drop
  // the signals sent so far.
  controller.RestoreOptions();
  controller.SaveSettings(placement);
  const std::string before = *c.key != '\0' ? Stored(c.key) : "";
  optionsShown = 0;
  status = "before";

  c.edit(controller);

  EXPECT_TRUE(c.applied(controller));
  EXPECT_EQ(optionsShown, 1);
  // Comparing the two flags catches both mistakes: an edit that should set up the monitor and does
  // not, and one that does so needlessly.
  EXPECT_EQ(status != "before", c.setsUpMonitor) << status.toStdString();
  if (*c.key == '\0') return;
  EXPECT_EQ(Stored(c.key), before);
  controller.SaveSettings(placement);
  EXPECT_EQ(Stored(c.key), c.value);
}

// The stored text can differ from the option: an empty storage folder is saved as "Select storage
// directory...". The case names become part of the test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Edits, EditTest,
    ::testing::Values(
        EditCase{"RealTimeOff", [](Controller& c) { c.SetOption(Controller::Option::RealTime, false); },
                 [](const Controller& c) { return !c.Options().realTime; }, "cbAutoClone_Checked", "FALSE", true},
        EditCase{"ChangedOnlyOff", [](Controller& c) { c.SetOption(Controller::Option::ChangedOnly, false); },
                 [](const Controller& c) { return !c.Options().changedOnly; }, "cbCO_Checked", "FALSE", false},
        EditCase{"ResetMarkOff", [](Controller& c) { c.SetOption(Controller::Option::ResetMark, false); },
                 [](const Controller& c) { return !c.Options().resetMark; }, "cbSA_Checked", "FALSE", false},
        EditCase{"KeepVersionsOff", [](Controller& c) { c.SetOption(Controller::Option::KeepVersions, false); },
                 [](const Controller& c) { return !c.Options().keepVersions; }, "KeepVersions", "FALSE", false},
        EditCase{"StartMinimizedOn", [](Controller& c) { c.SetOption(Controller::Option::StartMinimized, true); },
                 [](const Controller& c) { return c.OptionsOfWindow().startMinimized; }, "cbMini_Checked", "TRUE",
                 false},
        EditCase{"LogShown", [](Controller& c) { c.SetOption(Controller::Option::LogVisible, true); },
                 [](const Controller& c) { return c.OptionsOfWindow().logVisible; }, "LOG_Visible", "TRUE", false},
        EditCase{"VersionAge", [](Controller& c) { c.SetVersionMaxAgeDays(91); },
                 [](const Controller& c) { return c.Options().versionMaxAgeDays == 91; }, "VersionMaxAgeDays", "91",
                 false},
        EditCase{"StorageFolder", [](Controller& c) { c.SetStorageFolder("/elsewhere"); },
                 [](const Controller& c) { return c.Options().storageFolder == "/elsewhere"; }, "StorageDir_Text",
                 "/elsewhere", false},
        EditCase{"NoStorageFolder", [](Controller& c) { c.SetStorageFolder(""); },
                 [](const Controller& c) { return c.Options().storageFolder.empty(); }, "StorageDir_Text",
                 "Select storage directory...", false},
        EditCase{"Sensitivity", [](Controller& c) { c.SetSensitivity(3); },
                 [](const Controller& c) { return c.Options().sensitivity == 3; }, "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The list is kept in the queue's order, a folder is listed once by its exact bytes, and
// each add or remove writes "folders.dat"; an opened list is shown and used, and reaches
// "folders.dat" only with the next add or remove.
TEST_F(ControllerSettingsTest, TheFolderListIsKeptSortedWrittenOnChangeAndOpenedWithoutWriting) {
  // The mixed case tells the orders apart: by bytes it would be Docs, Zebra, archive, but the list
  // must read archive, Docs, Zebra. The file is written in the wrong order to show that loading
  // sorts it.
  const std::string zebra = MakeFolder("Zebra"), archive = MakeFolder("archive"), docs = MakeFolder("Docs");
  WriteFile(dataFolder + "/folders.dat", zebra + "\r\n" + archive + "\r\n");
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  EXPECT_EQ(controller.Folders(), (std::vector<std::string>{archive, zebra}));

  foldersShown = 0;
  controller.AddFolder(docs);
  EXPECT_EQ(foldersShown, 1);
  EXPECT_EQ(controller.Folders(), (std::vector<std::string>{archive, docs, zebra}));
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), archive + "\r\n" + docs + "\r\n" + zebra + "\r\n");
  EXPECT_EQ(status, "Folder monitor watches 3 directories.");

  controller.AddFolder(docs);  // listed already
  controller.AddFolder("");    // no folder chosen
  EXPECT_EQ(controller.Folders().size(), 3u);

  controller.RemoveFolders({archive, zebra});
  EXPECT_EQ(controller.Folders(), std::vector<std::string>{docs});
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), docs + "\r\n");

  const std::string listFile = folder / "mine.txt";
  WriteFile(listFile, zebra + "\r\n" + archive + "\r\n");
  status = "before";
  foldersShown = 0;
  controller.OpenFolderList(listFile);
  EXPECT_EQ(foldersShown, 1);
  EXPECT_EQ(controller.Folders(), (std::vector<std::string>{archive, zebra}));
  EXPECT_EQ(ReadFile(dataFolder + "/folders.dat"), docs + "\r\n");
  // Unlike AddFolder, which reported 3 watched directories, opening a list sends no status text.
  EXPECT_EQ(status, "before");

  const std::string savedList = folder / "saved.txt";
  // Saving under another name writes the list now shown, in its sorted order, not the order of the
  // file it was opened from.
  controller.SaveFolderListAs(savedList);
  EXPECT_EQ(ReadFile(savedList), archive + "\r\n" + zebra + "\r\n");
}

// The counters are read at the start; a damaged one is named in the log and ends the
// start's reading there, and the save at the end keeps every line the file had.
TEST_F(ControllerSettingsTest, ADamagedSettingsFileIsReportedAndKeptWhole) {
  WriteFile(dataFolder + "/settings.dat", "[Replivo]\r\nclone_count=many\r\nOther=kept\r\n");
  // The settings object was built before this file existed, so it has to load again to see the
  // damaged counter.
  settings.Load();
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  EXPECT_TRUE(Logged("'many' is not a valid integer value"));
  controller.RestoreOptions();
  controller.SaveSettings(placement);
  ASSERT_TRUE(controller.FlushSettings());
  const std::string saved = ReadFile(dataFolder + "/settings.dat");
  // The line breaks on both sides make sure that the whole line survived, not just a part of it.
  EXPECT_THAT(saved, HasSubstr("\r\nOther=kept\r\n"));
  EXPECT_THAT(saved, HasSubstr("\r\ncbCO_Checked=TRUE\r\n"));
}

// A settings file that cannot be written is logged with its path and fails the flush.
TEST_F(ControllerSettingsTest, ASettingsFileThatCannotBeWrittenIsLoggedAndReported) {
  controller.Start();
  ASSERT_TRUE(PumpUntil([&] { return !controller.Loading(); }));
  // A folder in the file's place makes the write fail even for root, whom permission bits would
  // not stop. It is made after the start, so loading is not disturbed.
  std::filesystem::create_directories(dataFolder + "/settings.dat");
  controller.SaveSettings(placement);
  EXPECT_FALSE(controller.FlushSettings());
  EXPECT_TRUE(Logged("Cannot create file \"" + dataFolder + "/settings.dat\""));
}

}  // namespace
}  // namespace replivo
