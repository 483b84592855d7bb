#include "engine/FormatSize.h"

#include <cstdio>

namespace replivo {
namespace {

std::string TwoDecimals(double value, const std::string& decimalSeparator) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result = text;
  // printf writes the C locale's point whatever the user's locale is.
  if (const std::size_t point = result.find('.'); point != std::string::npos) {
    result.replace(point, 1, decimalSeparator);
  }
  return result;
}

}  // namespace

std::string FormatSize(std::int64_t size, const std::string& decimalSeparator) {
  constexpr std::int64_t kKb = 1024;
  constexpr std::int64_t kMb = 1048576;
  constexpr std::int64_t kGb = 1073741824;
  if (size < 0) return {};
  // The bounds differ on purpose: 1024 stays in bytes and 1 Gb in megabytes, while
  // 1 Mb is already written in megabytes.
  if (size > kGb) return "(" + TwoDecimals(static_cast<double>(size) / kGb, decimalSeparator) + " Gb)";
  if (size > kMb - 1) return "(" + TwoDecimals(static_cast<double>(size) / kMb, decimalSeparator) + " Mb)";
  if (size > kKb) return "(" + TwoDecimals(static_cast<double>(size) / kKb, decimalSeparator) + " Kb)";
  return "(" + std::to_string(size) + " bytes)";
}

}  // namespace replivo
