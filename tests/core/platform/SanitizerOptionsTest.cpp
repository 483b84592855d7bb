// A sanitizer build is only worth its time when its tests run with the sanitizer's
// options: a report must fail the test that caused it, and ThreadSanitizer must leave the
// libraries that are not instrumented (Qt's paint threads among them) unchecked. Without
// the options the suite either passes with reports unseen or fails on reports from inside
// Qt that cannot be trusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace replivo {
namespace {

struct ExpectedOption {
  const char* variable;
  std::string part;
};

std::vector<ExpectedOption> OptionsOfThisBuild() {
#if defined(__SANITIZE_THREAD__)
  return {{"TSAN_OPTIONS", "ignore_noninstrumented_modules=1"},
          {"TSAN_OPTIONS", "exitcode=66"},
          {"TSAN_OPTIONS", "suppressions="}};
#elif defined(__SANITIZE_ADDRESS__)
  return {{"ASAN_OPTIONS", "detect_leaks=1"}, {"ASAN_OPTIONS", "exitcode=86"}, {"UBSAN_OPTIONS", "halt_on_error=1"}};
#else
  return {};
#endif
}

#if defined(__SANITIZE_THREAD__)
// The value of name=value in a sanitizer's colon-separated options; "" when absent.
std::string OptionValue(const std::string& options, const std::string& name) {
  std::size_t at = 0;
  while (at <= options.size()) {
    const std::size_t end = std::min(options.find(':', at), options.size());
    const std::string item = options.substr(at, end - at);
    if (item.starts_with(name + "=")) return item.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}
#endif

TEST(SanitizerOptionsTest, TheTestsRunWithTheSanitizersOptions) {
  const std::vector<ExpectedOption> expected = OptionsOfThisBuild();
  if (expected.empty()) GTEST_SKIP() << "not a sanitizer build";
  for (const ExpectedOption& option : expected) {
    const char* value = std::getenv(option.variable);
    ASSERT_NE(value, nullptr) << option.variable << " is not set";
    const std::string options = value;
    EXPECT_NE((":" + options + ":").find(":" + option.part), std::string::npos)
        << option.variable << "=" << options << " lacks " << option.part;
  }
#if defined(__SANITIZE_THREAD__)
  const char* options = std::getenv("TSAN_OPTIONS");
  const std::string suppressions = OptionValue(options == nullptr ? "" : options, "suppressions");
  EXPECT_TRUE(std::filesystem::is_regular_file(suppressions)) << "no suppressions file at \"" << suppressions << "\"";
#endif
}

}  // namespace
}  // namespace replivo
