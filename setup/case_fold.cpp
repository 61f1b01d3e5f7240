#include "setup/case_fold.h"

#include <array>

#include "platform/codepage.h"

namespace {

// The small letter of a capital code point among the letters code page 1251
// holds: Latin A-Z, Cyrillic А-Я, and the capitals U+0400-U+040F (Ё, Ђ, Є,
// Ї, ...) and Ґ.
constexpr char32_t SmallLetterOf(char32_t Code) {
  if (Code >= 'A' && Code <= 'Z') return Code + 0x20;
  if (Code >= 0x0400 && Code <= 0x040F) return Code + 0x50;
  if (Code >= 0x0410 && Code <= 0x042F) return Code + 0x20;
  if (Code == 0x0490) return 0x0491;
  return Code;
}

constexpr std::array<char, 256> MakeFoldTable() {
  std::array<char, 256> Table{};
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char32_t Code =
        Byte < 0x80 ? static_cast<char32_t>(Byte) : platform::kCp1251High[Byte - 0x80];
    const int Small = Code == 0 ? Byte : platform::Cp1251ByteOf(SmallLetterOf(Code));
    Table[static_cast<std::size_t>(Byte)] = static_cast<char>(Small < 0 ? Byte : Small);
  }
  return Table;
}

constexpr std::array<char, 256> kFoldTable = MakeFoldTable();

static_assert(kFoldTable['Q'] == 'q' && kFoldTable['q'] == 'q' && kFoldTable['_'] == '_');
static_assert(kFoldTable[0xC0] == static_cast<char>(0xE0));  // А -> а
static_assert(kFoldTable[0xA8] == static_cast<char>(0xB8));  // Ё -> ё
static_assert(kFoldTable[0xE0] == static_cast<char>(0xE0));

}  // namespace

char FoldLetterCase(char C) { return kFoldTable[static_cast<unsigned char>(C)]; }

std::string FoldedText(std::string_view Text) {
  std::string Result(Text);
  for (char& C : Result) C = FoldLetterCase(C);
  return Result;
}

bool SameTextIgnoringCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (FoldLetterCase(A[I]) != FoldLetterCase(B[I])) return false;
  return true;
}
