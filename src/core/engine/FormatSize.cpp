#include "engine/FormatSize.h"

namespace replivo {
namespace {

// Hundredths counted in whole numbers: printf rounds an exact half such as 1.125 to even
// ("1.12"), while a size text rounds halves up ("1.13"). The whole units and the rest are
// taken apart first, so that no byte count overflows.
std::string TwoDecimals(std::int64_t size, std::int64_t unit, const std::string& decimalSeparator) {
  const std::int64_t rest = size % unit;
  const std::int64_t hundredths = size / unit * 100 + (rest * 200 + unit) / (unit * 2);
  const char fraction[3] = {static_cast<char>('0' + hundredths % 100 / 10), static_cast<char>('0' + hundredths % 10), '\0'};
  return std::to_string(hundredths / 100) + decimalSeparator + fraction;
}

}  // namespace

std::string FormatSize(std::int64_t size, const std::string& decimalSeparator) {
  constexpr std::int64_t kKb = 1024;
  constexpr std::int64_t kMb = 1048576;
  constexpr std::int64_t kGb = 1073741824;
  if (size < 0) return {};
  // The bounds differ on purpose: 1024 stays in bytes and 1 Gb in megabytes, while
  // 1 Mb is already written in megabytes.
  if (size > kGb) return "(" + TwoDecimals(size, kGb, decimalSeparator) + " Gb)";
  if (size > kMb - 1) return "(" + TwoDecimals(size, kMb, decimalSeparator) + " Mb)";
  if (size > kKb) return "(" + TwoDecimals(size, kKb, decimalSeparator) + " Kb)";
  return "(" + std::to_string(size) + " bytes)";
}

}  // namespace replivo
