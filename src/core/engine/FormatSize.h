#pragma once

#include <cstdint>
#include <string>

namespace replivo {

// A byte count as a short size text in parentheses: "(0 bytes)", "(1.50 Kb)",
// "(2.00 Mb)", "(1.00 Gb)"; empty for a negative count. Two decimals, rounded, with the
// given decimal separator (the user's locale's).
std::string FormatSize(std::int64_t size, const std::string& decimalSeparator = ".");

}  // namespace replivo
