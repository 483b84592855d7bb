#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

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
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.dataFolder, c.dataFolder);
    EXPECT_EQ(line.firstRun, c.firstRun);
  }
  EXPECT_TRUE(ParseCommandLine({"--help"}).showHelp);
  EXPECT_TRUE(ParseCommandLine({"--version"}).showVersion);
  EXPECT_TRUE(ParseCommandLine({"--no-window"}).noWindow);
  EXPECT_FALSE(ParseCommandLine({"--data-dir", "/d"}).noWindow);
}

TEST(CommandLineTest, TheUsageTextHasOneLineForEveryOption) {
  std::vector<std::string> optionLines;
  std::istringstream usage(UsageText());
  for (std::string line; std::getline(usage, line);) {
    if (line.rfind("  ", 0) == 0) optionLines.push_back(line);
  }
  const std::vector<std::string> options = {"--data-dir", "--no-window", "firstrun", "--help", "--version"};
  EXPECT_EQ(optionLines.size(), options.size());
  for (const std::string& option : options) {
    const auto lines = std::count_if(optionLines.begin(), optionLines.end(),
                                     [&](const std::string& line) { return line.find(option) != std::string::npos; });
    EXPECT_EQ(lines, 1) << option;
  }
}

TEST(CommandLineTest, RejectsWhatItDoesNotKnow) {
  EXPECT_EQ(ParseCommandLine({"--data-dir"}).error, "--data-dir needs a folder");
  EXPECT_EQ(ParseCommandLine({"--frobnicate"}).error, "Unknown option --frobnicate");
}

}  // namespace
}  // namespace replivo
