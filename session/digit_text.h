// Received digits are codes 0 to 15; this shows them as text through the
// exchange's digit table "D1234567890*#ABC" (code 0 is D, 10 is 0, 11 is *,
// 12 is #, 13 to 15 are A to C). Any other byte shows as "?".
#pragma once

#include <string>
#include <string_view>

inline constexpr char kDigitTable[] = "D1234567890*#ABC";

// One character per byte of Codes.
std::string DigitsToText(std::string_view Codes);
