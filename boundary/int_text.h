// Integers written in texts: an optional sign, then decimal digits, or
// hexadecimal digits (either letter case) after a prefix. Open parameters
// and code lists know only "$"; the exchange setup also writes "0x", "0X",
// "x" and "X". Hexadecimal values take the full 32 bits ($FFFFFFFF reads
// as -1); decimal values must lie in the int32 range. Anything else, the
// empty text included, is no integer: false, Value untouched.
#pragma once

#include <cstdint>
#include <string_view>

enum class tHexPrefixes { DollarOnly, Any };

bool TryParseInt32(std::string_view Text, int32_t& Value,
                   tHexPrefixes Prefixes = tHexPrefixes::DollarOnly);
