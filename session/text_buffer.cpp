#include "session/text_buffer.h"

#include <charconv>

namespace {

// Exactly nine digits of Value (below 10^9), with leading zeros.
char* AppendNine(char* Out, uint32_t Value) {
  for (int I = 8; I >= 0; --I) {
    Out[I] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  }
  return Out + 9;
}

}  // namespace

std::string_view DecimalText(char (&Digits)[24], int64_t Value) {
  char* End = Digits;
  uint64_t Magnitude = static_cast<uint64_t>(Value);
  if (Value < 0) {
    *End++ = '-';
    // Negated as unsigned, so that the lowest int64_t works too: its magnitude, 2^63, has no
    // int64_t form.
    Magnitude = 0 - Magnitude;
  }
  constexpr uint32_t kNine = 1000000000;
  if (Magnitude <= UINT32_MAX) {
    End = std::to_chars(End, Digits + sizeof Digits, static_cast<uint32_t>(Magnitude)).ptr;
  } else {
    const uint64_t High = Magnitude / kNine;
    const uint32_t Low = static_cast<uint32_t>(Magnitude % kNine);
    if (High <= UINT32_MAX) {
      End = std::to_chars(End, Digits + sizeof Digits, static_cast<uint32_t>(High)).ptr;
    } else {
      // For 9223372036854775808, High is 9223372036 and Low 854775808; High is split again, giving
      // 9, 223372036 and 854775808.
      End = std::to_chars(End, Digits + sizeof Digits, static_cast<uint32_t>(High / kNine)).ptr;
      End = AppendNine(End, static_cast<uint32_t>(High % kNine));
    }
    End = AppendNine(End, Low);
  }
  return std::string_view(Digits, static_cast<std::size_t>(End - Digits));
}

tTextBuffer& tTextBuffer::AppendWideDec(int64_t Value) {
  // Numbers within 32 bits are written in place, those of five to eight
  // digits (a tariff session's and a service's ids) in two groups of four.
  const uint64_t Magnitude = Value < 0 ? 0 - static_cast<uint64_t>(Value) : Value;
  if (Magnitude >= 10000 && Magnitude < 100000000 && FCapacity - FSize >= 9) {
    char* Out = FText + FSize;
    if (Value < 0) *Out++ = '-';
    const uint32_t Whole = static_cast<uint32_t>(Magnitude), Low = Whole % 10000;
    Out = PutSmallDec(Out, static_cast<int32_t>(Whole / 10000));
    PutPair(Out, Low / 100);
    PutPair(Out + 2, Low % 100);
    FSize = static_cast<std::size_t>(Out + 4 - FText);
    return *this;
  }
  if (Magnitude <= UINT32_MAX) {
    char* Out = FText + FSize;
    char* const End = FText + FCapacity;
    if (Value < 0 && Out != End) *Out++ = '-';
    const auto [Last, Error] = std::to_chars(Out, End, static_cast<uint32_t>(Magnitude));
    if (Error == std::errc()) {
      FSize = static_cast<std::size_t>(Last - FText);
      return *this;
    }
  }
  // Cut by the end, or wider than 32 bits.
  char Digits[24];
  return *this += DecimalText(Digits, Value);
}
