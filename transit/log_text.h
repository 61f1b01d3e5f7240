// Pieces of the transit log lines: numbers as the lines show them and
// quoted texts.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace logtext {

inline std::string Dec(int64_t Value) { return std::to_string(Value); }

// The decimal digits of Value written into Buffer, without an allocation.
template <std::size_t Size>
std::string_view DecIn(char (&Buffer)[Size], int64_t Value) {
  static_assert(Size >= 20, "room for every int64 value");
  const auto End = std::to_chars(Buffer, Buffer + Size, Value).ptr;
  return std::string_view(Buffer, static_cast<std::size_t>(End - Buffer));
}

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
