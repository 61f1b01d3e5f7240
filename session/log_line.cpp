#include "session/log_line.h"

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

tLogLineText& tLogLineText::AppendDec(int64_t Value) {
  // 64-bit division is a library call on a 32-bit target: the digits go in
  // pieces of nine, each written with 32-bit arithmetic.
  char Digits[24];
  char* End = Digits;
  uint64_t Magnitude = static_cast<uint64_t>(Value);
  if (Value < 0) {
    *End++ = '-';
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
      End = std::to_chars(End, Digits + sizeof Digits, static_cast<uint32_t>(High / kNine)).ptr;
      End = AppendNine(End, static_cast<uint32_t>(High % kNine));
    }
    End = AppendNine(End, Low);
  }
  return *this += std::string_view(Digits, static_cast<std::size_t>(End - Digits));
}

std::string FormatLogLine(std::string_view Prefix, std::string_view Event, std::string_view Detail,
                          std::string_view Result, std::string_view ResultDetail,
                          std::string_view Note) {
  std::string Line;
  Line.reserve(Prefix.size() + Event.size() + Detail.size() + Result.size() + ResultDetail.size() +
               Note.size() + 12);
  ((Line += '[') += Prefix) += "] ";
  AppendLogBody(Line, Event, Detail, Result, ResultDetail, Note);
  return Line;
}
