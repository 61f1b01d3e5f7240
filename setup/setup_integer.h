// Integers written in the exchange setup: in key values, node lists and
// dial masks. The setup accepts more hexadecimal prefixes than the rest of
// the module, so it has its own reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// An optional sign, then decimal digits, or hexadecimal digits (either
// letter case) after one of the prefixes "$", "0x", "0X", "x" or "X".
// Hexadecimal values take the full 32 bits ($FFFFFFFF reads as -1);
// decimal values must lie in the int32 range. Anything else, the empty text
// included, is no integer: false, Value untouched.
bool TryReadSetupInteger(std::string_view Text, int32_t& Value);

// The conversion inside dial masks: as TryReadSetupInteger after an optional
// run of leading blanks. On failure ErrorText becomes
// "'<Text>' is not a valid integer value".
bool TryConvertMaskInteger(std::string_view Text, int32_t& Value, std::string& ErrorText);
