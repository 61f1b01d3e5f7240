// Integers written in texts: an optional sign, then decimal digits, or
// hexadecimal digits after "$". Hexadecimal values take the full 32 bits
// ($FFFFFFFF reads as -1); decimal values must lie in the int32 range.
#pragma once

#include <cstdint>
#include <string_view>

bool TryParseInt32(std::string_view Text, int32_t& Value);
