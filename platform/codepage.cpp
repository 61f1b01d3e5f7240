/*
 * Folds letter case in code page 1251 and converts between it and UTF-8 at run time. The folding
 * table is computed during compilation from kCp1251High, so lowering or comparing text costs one
 * look-up per byte.
 */
#include "platform/codepage.h"

#include <array>

namespace platform {

namespace {

// The small letter of a capital code point among the letters code page 1251
// holds: Latin A-Z, Cyrillic А-Я, and the capitals U+0400-U+040F (Ё, Ђ, Є,
// Ї, ...) and Ґ.
constexpr char32_t SmallLetterOf(char32_t Code) {
  if (Code >= 'A' && Code <= 'Z') return Code + 0x20;
  // For example, byte 0xA8 is U+0401; adding 0x50 gives U+0451, which is byte 0xB8.
  if (Code >= 0x0400 && Code <= 0x040F) return Code + 0x50;
  if (Code >= 0x0410 && Code <= 0x042F) return Code + 0x20;
  if (Code == 0x0490) return 0x0491;
  return Code;
}

constexpr std::array<char, 256> MakeLowerTable() {
  std::array<char, 256> Table{};
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char32_t Code = Byte < 0x80 ? static_cast<char32_t>(Byte) : kCp1251High[Byte - 0x80];
    // Byte 0x98 has code 0 in the table; looked up as a code point it would become byte 0, so it
    // maps to itself.
    const int Small = Code == 0 ? Byte : Cp1251ByteOf(SmallLetterOf(Code));
    Table[static_cast<std::size_t>(Byte)] = static_cast<char>(Small < 0 ? Byte : Small);
  }
  return Table;
}

constexpr std::array<char, 256> kLowerTable = MakeLowerTable();

static_assert(kLowerTable['Q'] == 'q' && kLowerTable['q'] == 'q' && kLowerTable['_'] == '_');
static_assert(kLowerTable[0xC0] == static_cast<char>(0xE0));  // А -> а
static_assert(kLowerTable[0xA8] == static_cast<char>(0xB8));  // Ё -> ё
static_assert(kLowerTable[0xE0] == static_cast<char>(0xE0));

}  // namespace

// A plain char may be signed, and bytes from 0x80 up would then give a negative index.
char Cp1251Lower(char C) { return kLowerTable[static_cast<unsigned char>(C)]; }

std::string Cp1251Lowered(std::string_view Text) {
  std::string Result(Text);
  for (char& C : Result) C = Cp1251Lower(C);
  return Result;
}

bool SameTextCp1251(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (Cp1251Lower(A[I]) != Cp1251Lower(B[I])) return false;
  return true;
}

std::string Utf8ToCp1251(std::string_view Utf8) {
  std::string Result;
  Result.reserve(Utf8.size());
  for (std::size_t Pos = 0; Pos < Utf8.size();) {
    // DecodeUtf8 moves Pos forward even on a malformed sequence, whose result 0xFFFFFFFF has no
    // 1251 byte and so becomes "?".
    const int Byte = Cp1251ByteOf(DecodeUtf8(Utf8, Pos));
    Result.push_back(Byte < 0 ? '?' : static_cast<char>(Byte));
  }
  return Result;
}

std::string Cp1251ToUtf8(std::string_view Cp1251) {
  std::string Result;
  Result.reserve(Cp1251.size() * 2);
  for (unsigned char Byte : Cp1251) {
    char32_t Code = Byte < 0x80 ? Byte : kCp1251High[Byte - 0x80];
    if (Code == 0) Code = '?';
    if (Code < 0x80) {
      Result.push_back(static_cast<char>(Code));
    } else if (Code < 0x800) {
      // For example, U+0410 gives 0xD0 0x90.
      Result.push_back(static_cast<char>(0xC0 | (Code >> 6)));
      Result.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    } else {
      // Three bytes are enough, since the largest code point in kCp1251High is U+2122.
      Result.push_back(static_cast<char>(0xE0 | (Code >> 12)));
      Result.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
      Result.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    }
  }
  return Result;
}

}  // namespace platform
