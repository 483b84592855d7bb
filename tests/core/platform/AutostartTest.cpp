/*
 * Checks the autostart entry on freedesktop systems: WriteRunValue puts a desktop file named after
 * the value into the autostart folder, RunValueExists looks for that file and DeleteRunValue
 * removes it. The folder is worked out from the environment at each call, so the fixtures first
 * point the variables into a temporary folder and put them back at the end. The parameterised
 * tests compare the whole file with the expected text and also hand it to desktop-file-validate
 * where that is installed.
 */
#include "platform/Autostart.h"

#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/FileSystem.h"
#include "support/TempFolder.h"

namespace replivo::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using replivo::testing::Exists;
using replivo::testing::NamesIn;
using replivo::testing::ReadFile;
using replivo::testing::TempFolder;
using replivo::testing::WriteFile;

// Sets an environment variable for one test and puts the old value back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before Set runs, because the pointer from getenv may no longer hold
    // it once the variable is changed. If the variable was not set, old_ stays empty.
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  // An empty old_ unsets the variable again instead of leaving it as an empty string. Nested
  // objects for the same variable undo each other in reverse order, so the outer value returns
  // first and the original last.
  ~ScopedVariable() { Set(old_); }
  // A copy would put the old value back a second time, possibly in the middle of another test.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      // The 1 lets setenv replace a value that is already there.
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The complete text of an entry, with the Exec value inserted as it stands. Callers pass it
// already quoted and escaped, so the tests do not repeat the rules they check.
std::string EntryText(const std::string& execValue) {
  return "[Desktop Entry]\nType=Application\nName=Replivo\nExec=" + execValue + "\n";
}

// The checker's verdict on a desktop entry ("" when it finds nothing wrong), or nothing
// when desktop-file-validate is not installed.
std::optional<std::string> ValidatorComplaints(const std::string& path) {
  if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) return std::nullopt;
  // Error output is sent into the same stream, since popen reads standard output only and
  // complaints may come on either.
  FILE* output = popen(("desktop-file-validate '" + path + "' 2>&1").c_str(), "r");
  if (output == nullptr) return "cannot run desktop-file-validate";
  std::string text;
  char buffer[512];
  // fread does not end the text with a zero byte, so exactly the number of bytes read is appended.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, output)) > 0;) text.append(buffer, got);
  const int status = pclose(output);
  // An empty text means "nothing wrong", so a checker that fails silently must be given a message
  // of its own.
  if (text.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) text = "failed without a message";
  return text;
}

// The temporary folder is declared first because the variables point into it. Members are
// destroyed in reverse, so the environment is put back before the folder goes.
class AutostartTest : public ::testing::Test {
 protected:
  TempFolder home_;
  ScopedVariable homeVariable_{"HOME", home_ / "home"};
  ScopedVariable configVariable_{"XDG_CONFIG_HOME", home_ / "config"};
  const std::string entryPath_ = home_ / "config/autostart/Replivo.desktop";
};

// Each inner block replaces the fixture's XDG_CONFIG_HOME for as long as it lasts. A relative
// value counts the same as none: both fall back to .config below HOME.
TEST_F(AutostartTest, TheFolderFollowsXdgConfigHomeElseHome) {
  EXPECT_EQ(AutostartFolder(), home_ / "config/autostart");
  {
    ScopedVariable relative("XDG_CONFIG_HOME", "config");  // ignored: not absolute
    EXPECT_EQ(AutostartFolder(), home_ / "home/.config/autostart");
  }
  {
    ScopedVariable unset("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(AutostartFolder(), home_ / "home/.config/autostart");
  }
}

TEST_F(AutostartTest, WriteCreatesTheFolderAndTheEntryAndRemoveTakesItAway) {
  EXPECT_FALSE(RunValueExists("Replivo"));
  WriteRunValue("Replivo", "/opt/replivo/bin/replivo");
  EXPECT_TRUE(RunValueExists("Replivo"));
  EXPECT_EQ(ReadFile(entryPath_), EntryText("/opt/replivo/bin/replivo"));

  // Writing again replaces the entry as one step: no temporary file is left.
  WriteRunValue("Replivo", "/usr/local/bin/replivo");
  EXPECT_EQ(ReadFile(entryPath_), EntryText("/usr/local/bin/replivo"));
  // Listing the folder would show a leftover temporary file, which reading the entry alone would
  // not.
  EXPECT_THAT(NamesIn(home_ / "config/autostart"), ElementsAre("Replivo.desktop"));

  // A neighbour's entry must survive the removal, so only the named file may be deleted, not the
  // folder.
  WriteFile(home_ / "config/autostart/Other.desktop", "kept");
  DeleteRunValue("Replivo");
  EXPECT_FALSE(RunValueExists("Replivo"));
  DeleteRunValue("Replivo");  // nothing there: nothing to do
  EXPECT_THAT(NamesIn(home_ / "config/autostart"), ElementsAre("Other.desktop"));
}

// The name of the file decides, not what is in it: Replivo.desktop counts as Replivo although it
// says Name=Other and starts something else.
TEST_F(AutostartTest, AnyEntryOfTheNameExistsWhateverItStarts) {
  WriteFile(entryPath_, "[Desktop Entry]\nType=Application\nName=Other\nExec=/somewhere/else\n");
  EXPECT_TRUE(RunValueExists("Replivo"));
  EXPECT_FALSE(RunValueExists("Other"));
}

TEST_F(AutostartTest, RemoveCreatesTheFolderAsWriteDoes) {
  DeleteRunValue("Replivo");
  // Removing an entry that is not there still creates the missing folder, and leaves it empty.
  EXPECT_TRUE(FolderExists(home_ / "config/autostart"));
  EXPECT_TRUE(NamesIn(home_ / "config/autostart").empty());
}

TEST_F(AutostartTest, APathWithALineBreakIsRefusedAndTheEntryStays) {
  WriteRunValue("Replivo", "/opt/replivo");
  // The tab shows that the rule covers control characters in general, not line breaks alone.
  for (const std::string path : {"/opt/a\nb/replivo", "/opt/a\rb/replivo", "/opt/a\tb/replivo"}) {
    try {
      WriteRunValue("Replivo", path);
      FAIL() << "an entry was written for a path with a control character";
    } catch (const std::invalid_argument& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "The path \"" + path +
                    "\" holds a line break or another control character, which an autostart "
                    "entry cannot hold");
    }
  }
  EXPECT_EQ(ReadFile(entryPath_), EntryText("/opt/replivo"));

  DeleteRunValue("Replivo");
  // With no entry present, a refused path must not leave a new or half-written one behind either.
  EXPECT_THROW(WriteRunValue("Replivo", "/opt/a\nb"), std::invalid_argument);
  EXPECT_FALSE(Exists(entryPath_));
}

TEST_F(AutostartTest, FailuresNameThePathAndTheReason) {
  WriteFile(home_ / "plain", "not a folder");
  // A plain file stands where a folder is needed, so the folder below it cannot be created,
  // whatever rights the user has.
  ScopedVariable config("XDG_CONFIG_HOME", home_ / "plain/config");
  // Asking for the entry answers no here; writing and removing throw, because both have to create
  // the folder first.
  EXPECT_FALSE(RunValueExists("Replivo"));
  // The plus signs turn the lambdas into function pointers. Without them each would have its own
  // type and the list could not be formed.
  for (const auto& operation : {+[] { WriteRunValue("Replivo", "/opt/replivo"); },
                                +[] { DeleteRunValue("Replivo"); }}) {
    try {
      operation();
      FAIL() << "an entry below a plain file was written or removed";
    } catch (const FileError& failure) {
      // The message names the first folder that could not be made, plain/config, and not the
      // autostart folder below it.
      EXPECT_EQ(std::string(failure.what()),
                "Cannot create directory \"" + home_ / "plain/config" + "\". Not a directory");
    }
  }
  EXPECT_EQ(ReadFile(home_ / "plain"), "not a folder");
}

// ---- The Exec line: whatever the path and the arguments hold, each stays one argument ----

struct ExecCase {
  std::string path;
  std::string exec;  // the Exec value as it must stand in the file
};
// GoogleTest finds this by the type of its argument and shows the path for a failing case; without
// it the struct would be printed as raw bytes.
void PrintTo(const ExecCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.path); }

class AutostartExecQuoting : public ::testing::TestWithParam<ExecCase> {
 protected:
  TempFolder home_;
  ScopedVariable configVariable_{"XDG_CONFIG_HOME", home_ / "config"};
};

TEST_P(AutostartExecQuoting, QuotesAndEscapesThePathAsDesktopEntriesRequire) {
  WriteRunValue("Replivo", GetParam().path);
  const std::string entry = home_ / "config/autostart/Replivo.desktop";
  EXPECT_EQ(ReadFile(entry), EntryText(GetParam().exec));
  // Without the checker this part is passed over, and the comparison with the expected text still
  // counts.
  if (const std::optional<std::string> complaints = ValidatorComplaints(entry)) {
    EXPECT_EQ(*complaints, "");
  }
}

// Two layers of escaping meet here. Inside double quotes a backslash goes before each quote,
// dollar, backquote and backslash; then the desktop file doubles every backslash. So a quote ends
// up with two backslashes before it, and a single backslash becomes two and then four. A percent
// sign is doubled with or without quotes, since it would otherwise begin a field code. Spaces and
// shell characters such as the tilde only call for the quotes, and an accented letter not even for
// those.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutostartExecQuoting,
    ::testing::Values(
        ExecCase{"/usr/bin/replivo", "/usr/bin/replivo"},  // nothing reserved: no quotes needed
        ExecCase{"/home/ann/My Programs/replivo", R"("/home/ann/My Programs/replivo")"},
        ExecCase{R"(/opt/say "hi"/replivo)", R"("/opt/say \\"hi\\"/replivo")"},
        ExecCase{"/opt/$HOME/replivo", R"("/opt/\\$HOME/replivo")"},
        ExecCase{"/opt/`reboot`/replivo", R"("/opt/\\`reboot\\`/replivo")"},
        ExecCase{R"(/opt/a\b/replivo)", R"("/opt/a\\\\b/replivo")"},
        ExecCase{"/opt/100%/replivo %f %U", R"("/opt/100%%/replivo %%f %%U")"},
        ExecCase{"/opt/it's; rm -rf ~ | cat & <x> *?#(y)/replivo",
                 R"("/opt/it's; rm -rf ~ | cat & <x> *?#(y)/replivo")"},
        ExecCase{"/opt/R\xC3\xA9plivo/replivo", "/opt/R\xC3\xA9plivo/replivo"},
        ExecCase{"/opt/100%/replivo", "/opt/100%%/replivo"},  // doubled outside quotes too
        ExecCase{"/opt/x~y/replivo", R"("/opt/x~y/replivo")"},
        ExecCase{R"(/a "b" $c `d` \e %f/x)", R"("/a \\"b\\" \\$c \\`d\\` \\\\e %%f/x")"}));

// The entry starts the program with the data folder it runs with: the folder must reach it
// as one argument, whatever it holds.
struct DataFolderCase {
  std::string folder;
  std::string exec;  // the Exec value as it must stand in the file
};
void PrintTo(const DataFolderCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.folder); }

class AutostartDataFolder : public ::testing::TestWithParam<DataFolderCase> {
 protected:
  TempFolder home_;
  ScopedVariable configVariable_{"XDG_CONFIG_HOME", home_ / "config"};
};

TEST_P(AutostartDataFolder, TheDataFolderFollowsTheProgramAsOneArgument) {
  // The program, the option and the folder are separate arguments. Each is quoted on its own and
  // they are joined by spaces, so only those that need quotes get them.
  WriteRunValue("Replivo", "/usr/bin/replivo", {"--data-dir", GetParam().folder});
  const std::string entry = home_ / "config/autostart/Replivo.desktop";
  EXPECT_EQ(ReadFile(entry), EntryText(GetParam().exec));
  if (const std::optional<std::string> complaints = ValidatorComplaints(entry)) {
    EXPECT_EQ(*complaints, "");
  }
}

// The folder follows the same rules as the program's path. /data/100% needs no quotes and only has
// its percent sign doubled, while the space in /data/50% off adds the quotes as well. The last
// case puts all the reserved kinds into one argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutostartDataFolder,
    ::testing::Values(
        DataFolderCase{"/home/ann/replivo-data", "/usr/bin/replivo --data-dir /home/ann/replivo-data"},
        DataFolderCase{"/home/ann/My Data", R"(/usr/bin/replivo --data-dir "/home/ann/My Data")"},
        DataFolderCase{R"(/data/"quoted")", R"(/usr/bin/replivo --data-dir "/data/\\"quoted\\"")"},
        DataFolderCase{"/data/$USER", R"(/usr/bin/replivo --data-dir "/data/\\$USER")"},
        DataFolderCase{R"(/data/back\slash)", R"(/usr/bin/replivo --data-dir "/data/back\\\\slash")"},
        DataFolderCase{"/data/100%", "/usr/bin/replivo --data-dir /data/100%%"},
        DataFolderCase{"/data/50% off", R"(/usr/bin/replivo --data-dir "/data/50%% off")"},
        DataFolderCase{"/data/`id`", R"(/usr/bin/replivo --data-dir "/data/\\`id\\`")"},
        DataFolderCase{R"(/my "data" $HOME\x 100%)",
                       R"(/usr/bin/replivo --data-dir "/my \\"data\\" \\$HOME\\\\x 100%%")"}));

// Arguments are held to the same rule as the path: one with a line break stops the whole write,
// even though the program's path is fine.
TEST_F(AutostartTest, AnArgumentWithALineBreakIsRefusedAndNothingIsWritten) {
  EXPECT_THROW(WriteRunValue("Replivo", "/usr/bin/replivo", {"--data-dir", "/a\nb"}), std::invalid_argument);
  EXPECT_FALSE(Exists(entryPath_));
}

TEST(AutostartValidatorTest, TheCheckerIsThereOrTheChecksAreSkipped) {
  TempFolder folder;
  // The single percent sign is left undoubled on purpose: %b is no valid field code, so the
  // checker has to complain.
  WriteFile(folder / "broken.desktop", EntryText(R"("/opt/100%b")"));
  const std::optional<std::string> complaints = ValidatorComplaints(folder / "broken.desktop");
  // A missing checker shows up here as a skipped test, whereas the quoting tests simply pass
  // without it.
  if (!complaints) GTEST_SKIP() << "desktop-file-validate is not installed";
  // A checker that finds nothing wrong even here would make the checks above worthless.
  EXPECT_THAT(*complaints, HasSubstr("%b"));
}

}  // namespace
}  // namespace replivo::platform
