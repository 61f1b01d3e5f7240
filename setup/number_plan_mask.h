// Number-plan masks of an incoming group: a run of fixed characters followed
// by a run of lower-case "x" for free positions, as long as a complete
// number (8xxxxxxxxxx accepts every eleven-digit number beginning with 8).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when some mask without "-" equals, byte for byte, the first i
// characters of Number followed by letters "x" up to Number's length, for
// some i from 0 to that length. An upper-case "X" is a fixed character.
bool IsNumberCompleteByMasks(const std::vector<std::string>& Masks, std::string_view Number);
