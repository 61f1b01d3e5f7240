/*
 * Converts in one pass over the text: the sign comes off first, then a prefix, if there is one,
 * selects the hexadecimal branch over the decimal one. Both branches check their range while
 * adding digits and assign Value as their last step.
 */
#include "boundary/int_text.h"

namespace {

int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Length of the hexadecimal prefix at the start of Text, 0 when there is
// none. "0x" needs the "x" behind the zero; a lone "0" is decimal.
std::size_t HexPrefixLength(std::string_view Text, tHexPrefixes Prefixes) {
  if (Text.empty()) return 0;
  if (Text[0] == '$') return 1;
  if (Prefixes == tHexPrefixes::DollarOnly) return 0;
  if (Text[0] == 'x' || Text[0] == 'X') return 1;
  if (Text.size() >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) return 2;
  return 0;
}

}  // namespace

bool TryParseInt32(std::string_view Text, int32_t& Value, tHexPrefixes Prefixes) {
  bool Negative = false;
  if (!Text.empty() && (Text[0] == '+' || Text[0] == '-')) {
    Negative = Text[0] == '-';
    Text.remove_prefix(1);
  }
  if (const std::size_t Prefix = HexPrefixLength(Text, Prefixes); Prefix > 0) {
    Text.remove_prefix(Prefix);
    if (Text.empty()) return false;
    uint64_t Magnitude = 0;
    for (char C : Text) {
      const int Digit = HexDigitValue(C);
      if (Digit < 0) return false;
      Magnitude = Magnitude * 16 + static_cast<uint64_t>(Digit);
      // Checked after each digit, so Magnitude stays below 2^36 and cannot wrap, however long the
      // text is.
      if (Magnitude > 0xFFFFFFFFull) return false;
    }
    uint32_t Bits = static_cast<uint32_t>(Magnitude);
    // Negation modulo 2^32: "-$1" gives $FFFFFFFF, which is stored as -1.
    if (Negative) Bits = 0u - Bits;
    Value = static_cast<int32_t>(Bits);
    return true;
  }
  if (Text.empty()) return false;
  int64_t Magnitude = 0;
  for (char C : Text) {
    if (C < '0' || C > '9') return false;
    Magnitude = Magnitude * 10 + (C - '0');
    // Lets 2147483648 through because "-2147483648" is valid; the check after the loop refuses it
    // without a minus sign.
    if (Magnitude > 2147483648LL) return false;
  }
  if (!Negative && Magnitude > 2147483647LL) return false;
  Value = static_cast<int32_t>(Negative ? -Magnitude : Magnitude);
  return true;
}
