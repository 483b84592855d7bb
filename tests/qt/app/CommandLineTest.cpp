/*
 * Checks how a list of argument strings becomes a CommandLine, and how the usage text describes
 * the same options. The parsing tests hand ParseCommandLine a literal list and compare the fields
 * it fills, or the one text it leaves in error. RunsOnStorageFolder is then asked about parsed
 * lines, to tell the storage folder commands from other lines. The usage tests search UsageText
 * for a list of option names and for what DefaultExclusionLines returns. The tests share no state.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/DefaultExclusions.h"

namespace replivo {
namespace {

TEST(CommandLineTest, ReadsTheOptionsAndTheFirstRunWord) {
  struct Case {
    std::vector<std::string> arguments;
    std::string dataFolder;
    bool firstRun;
  } cases[] = {
      {{}, "", false},
      {{"firstrun"}, "", true},
      {{"FIRSTRUN"}, "", false},           // compared exactly
      {{"other", "firstrun"}, "", false},  // only the first plain argument counts
      {{"--data-dir", "/d", "firstrun"}, "/d", true},
      {{"--data-dir=/e"}, "/e", false},
      {{"--data-dir", "-x"}, "-x", false},  // the folder's value, whatever it looks like
      {{"-", "firstrun"}, "", false},       // a lone dash is a plain argument
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    // An empty error is the sign of an accepted line, so these cases also prove that nothing in
    // them was refused.
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.dataFolder, c.dataFolder);
    EXPECT_EQ(line.firstRun, c.firstRun);
  }
  EXPECT_TRUE(ParseCommandLine({"--help"}).showHelp);
  EXPECT_TRUE(ParseCommandLine({"--version"}).showVersion);
  EXPECT_TRUE(ParseCommandLine({"--no-window"}).noWindow);
  EXPECT_FALSE(ParseCommandLine({"--data-dir", "/d"}).noWindow);
}

TEST(CommandLineTest, ReadsTheStorageFolderCommands) {
  CommandLine line = ParseCommandLine({"--data-dir", "/d", "--versions", "docs/a.txt"});
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.versionsPath, "docs/a.txt");
  EXPECT_TRUE(RunsOnStorageFolder(line));
  // "-out" starts with a dash and is still taken as the folder of --to: an option that needs a
  // value takes the next argument even when it looks like an option.
  line = ParseCommandLine({"--restore", "/home/u/docs", "--at", "2026-12-16 13:10", "--to", "-out"});
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.restorePath, "/home/u/docs");
  EXPECT_EQ(line.restoreAt, "2026-12-16 13:10");
  EXPECT_EQ(line.restoreTo, "-out");
  EXPECT_TRUE(RunsOnStorageFolder(line));
  EXPECT_FALSE(RunsOnStorageFolder(ParseCommandLine({"--no-window"})));
}

TEST(CommandLineTest, ReadsTheStatusQuestion) {
  const CommandLine person = ParseCommandLine({"--data-dir", "/d", "--status"});
  EXPECT_TRUE(person.showStatus);
  EXPECT_FALSE(person.json);
  EXPECT_EQ(person.dataFolder, "/d");
  // Here --json comes before --status, so the rule that ties the two together cannot be applied
  // until the whole line has been read.
  const CommandLine script = ParseCommandLine({"--json", "--status"});
  EXPECT_TRUE(script.showStatus);
  EXPECT_TRUE(script.json);
  EXPECT_TRUE(script.error.empty());
}

TEST(CommandLineTest, TheUsageTextHasOneLineForEveryOption) {
  std::vector<std::string> optionLines;
  std::istringstream usage(UsageText());
  for (std::string line; std::getline(usage, line);) {
    // With position 0, rfind can match at the very start alone, which makes this a starts-with
    // test: a line indented by two spaces counts as an option line.
    if (line.rfind("  ", 0) == 0) optionLines.push_back(line);
  }
  // The size check below ties this list to the usage text: a further indented line there fails the
  // test until its option is listed here.
  const std::vector<std::string> options = {"--data-dir", "--no-window", "firstrun", "--versions", "--restore",
                                            "--at",       "--to",          "--status", "--help",   "--version"};
  EXPECT_EQ(optionLines.size(), options.size());
  // As a whole word: "--version" is not "--versions".
  for (const std::string& option : options) {
    // The added space lets an option at the very end of a line match. An option name followed by a
    // space in another option's description is counted too, and would make the number 2.
    const auto lines = std::count_if(optionLines.begin(), optionLines.end(),
                                     [&](const std::string& line) { return (line + " ").find(option + " ") != std::string::npos; });
    EXPECT_EQ(lines, 1) << option;
  }
}

// The help names the list's file and every default line, as this user's defaults read.
TEST(CommandLineTest, TheUsageTextDescribesTheExclusionsWithEveryDefaultLine) {
  const std::string usage = UsageText();
  EXPECT_NE(usage.find("exclusions.dat"), std::string::npos);
  for (const std::string& line : DefaultExclusionLines()) {
    // The comma or line break required after the text keeps a default from being found as the mere
    // beginning of a longer one.
    const bool listed = usage.find(line + ",") != std::string::npos || usage.find(line + "\n") != std::string::npos;
    EXPECT_TRUE(listed) << line;
  }
}

// Unknown names, missing values and options that do not go together are all reported through the
// same error field, and the texts are compared whole.
TEST(CommandLineTest, RejectsWhatItDoesNotKnow) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--data-dir"}, "--data-dir needs a folder"},
      {{"--data-dir", ""}, "--data-dir needs a folder"},
      {{"-v"}, "Unknown option -v"},
      {{"-x"}, "Unknown option -x"},
      {{"-hv"}, "Unknown option -hv"},
      {{"--frobnicate"}, "Unknown option --frobnicate"},
      {{"--frobnicate=1"}, "Unknown option --frobnicate=1"},
      {{"--HELP"}, "Unknown option --HELP"},  // compared exactly
      {{"firstrun", "-v"}, "Unknown option -v"},
      {{"--data-dir", "/d", "-x", "firstrun"}, "Unknown option -x"},
      {{"--help", "-x"}, "Unknown option -x"},  // no help while part of the line is not understood
      {{"-x", "--frobnicate"}, "Unknown option -x"},  // the first one is named
      {{"--versions"}, "--versions needs a file or a folder"},
      {{"--restore", ""}, "--restore needs a file or a folder"},
      {{"--restore", "/a", "--at"}, "--at needs a time \"YYYY-MM-DD HH:MM\""},
      {{"--restore", "/a", "--to"}, "--to needs a folder"},
      {{"--at", "2026-12-16 13:10"}, "--at and --to go with --restore"},
      {{"--versions", "/a", "--to", "/b"}, "--at and --to go with --restore"},
      {{"--versions", "/a", "--restore", "/b"}, "--versions and --restore cannot be given together"},
      {{"--json"}, "--json goes with --status"},
      {{"--status", "--no-window"}, "--status is given alone (with --data-dir and --json)"},
      {{"--status", "--versions", "/a"}, "--status is given alone (with --data-dir and --json)"},
  };
  for (const Case& c : cases) {
    // The arguments are printed with a failure because the cases carry no names.
    EXPECT_EQ(ParseCommandLine(c.arguments).error, c.error) << ::testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace replivo
