// Received digits are codes 0 to 15; this shows them as text through the
// exchange's digit table "D1234567890*#ABC" (code 0 is D, 10 is 0, 11 is *,
// 12 is #, 13 to 15 are A to C). Any other byte shows as "?".
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char kDigitTable[] = "D1234567890*#ABC";

// One character per byte of Codes.
std::string DigitsToText(std::string_view Codes);

// The text of the first Room codes at most, written to Text (which has
// that room), without an allocation.
inline std::string_view DigitsToText(char* Text, std::size_t Room, std::string_view Codes) {
  const std::size_t Count = std::min(Room, Codes.size());
  for (std::size_t I = 0; I < Count; ++I) {
    const unsigned char Value = static_cast<unsigned char>(Codes[I]);
    Text[I] = Value < 16 ? kDigitTable[Value] : '?';
  }
  return std::string_view(Text, Count);
}
