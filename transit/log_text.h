// Pieces of the transit log lines: numbers as the lines show them and
// quoted texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace logtext {

inline std::string Dec(int64_t Value) { return std::to_string(Value); }

// Lower-case hexadecimal digits of the 32-bit pattern, without a prefix.
inline std::string Hex(int32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%x", static_cast<unsigned>(Value));
  return Text;
}

inline std::string Quoted(std::string_view Text) {
  std::string Result = "\"";
  (Result += Text) += '"';
  return Result;
}

}  // namespace logtext
