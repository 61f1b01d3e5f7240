// Pieces of the transit log lines: numbers as the lines show them and
// quoted texts, and the composition of a line's text from such pieces in
// place, without an allocation.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "session/log_line.h"

namespace logtext {

inline std::string Dec(int64_t Value) { return std::to_string(Value); }

// Lower-case hexadecimal digits of the 32-bit pattern, without a prefix.
inline std::string Hex(int32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%x", static_cast<unsigned>(Value));
  return Text;
}

inline std::string Quoted(std::string_view Text) {
  std::string Result = "\"";
  (Result += Text) += '"';
  return Result;
}

// A piece shown in double quotes.
struct tInQuotes {
  std::string_view Text;
};
inline tInQuotes InQuotes(std::string_view Text) { return {Text}; }

// A 32-bit pattern in lower-case hexadecimal digits, without a prefix.
struct tHexDigits {
  uint32_t Value;
};
inline tHexDigits HexDigits(int32_t Value) { return {static_cast<uint32_t>(Value)}; }

inline void AppendPiece(tTextBuffer& Text, std::string_view Piece) { Text += Piece; }
inline void AppendPiece(tTextBuffer& Text, tHexDigits Piece) {
  char Digits[8];
  int First = 8;
  uint32_t Value = Piece.Value;
  do {
    Digits[--First] = "0123456789abcdef"[Value & 0xF];
    Value >>= 4;
  } while (Value != 0);
  Text += std::string_view(Digits + First, static_cast<std::size_t>(8 - First));
}
inline void AppendPiece(tTextBuffer& Text, char Piece) { Text += Piece; }
inline void AppendPiece(tTextBuffer& Text, tInQuotes Piece) {
  ((Text += '"') += Piece.Text) += '"';
}
template <std::integral tNumber>
requires(!std::same_as<tNumber, char> &&
         !std::same_as<tNumber, bool>) void AppendPiece(tTextBuffer& Text, tNumber Piece) {
  Text.AppendDec(static_cast<int64_t>(Piece));
}

// The pieces one after another in Line (texts as they stand, numbers in
// decimal, InQuotes in double quotes, HexDigits in hexadecimal); the text
// they make. A field of a packed record is passed as a copy (a reference
// cannot bind to it). A line keeps
// what the host would keep of it (tLogLineText). Part of its caller: there
// the lengths of the literal pieces are known, where a call of its own
// would measure each of them again.
template <typename... tPieces>
__attribute__((always_inline)) inline std::string_view Compose(tLogLineText& Line,
                                                               const tPieces&... Pieces) {
  (AppendPiece(Line, Pieces), ...);
  return Line.View();
}

}  // namespace logtext
