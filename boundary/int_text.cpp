#include "boundary/int_text.h"

namespace {

int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

bool TryParseInt32(std::string_view Text, int32_t& Value) {
  std::size_t P = 0;
  bool Negative = false;
  if (P < Text.size() && (Text[P] == '+' || Text[P] == '-')) Negative = Text[P++] == '-';
  if (P < Text.size() && Text[P] == '$') {
    ++P;
    if (P == Text.size()) return false;
    uint64_t Magnitude = 0;
    for (; P < Text.size(); ++P) {
      const int Digit = HexDigitValue(Text[P]);
      if (Digit < 0) return false;
      Magnitude = Magnitude * 16 + static_cast<uint64_t>(Digit);
      if (Magnitude > 0xFFFFFFFFull) return false;
    }
    uint32_t Bits = static_cast<uint32_t>(Magnitude);
    if (Negative) Bits = 0u - Bits;
    Value = static_cast<int32_t>(Bits);
    return true;
  }
  if (P == Text.size()) return false;
  int64_t Magnitude = 0;
  for (; P < Text.size(); ++P) {
    if (Text[P] < '0' || Text[P] > '9') return false;
    Magnitude = Magnitude * 10 + (Text[P] - '0');
    if (Magnitude > 2147483648LL) return false;
  }
  if (!Negative && Magnitude > 2147483647LL) return false;
  Value = static_cast<int32_t>(Negative ? -Magnitude : Magnitude);
  return true;
}
