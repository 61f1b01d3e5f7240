// The module's texts are single-byte strings in the Windows Cyrillic code
// page 1251. Sources are UTF-8; the literal suffix _cp1251 converts a UTF-8
// literal to its 1251 bytes while compiling, so that Russian messages stay
// readable in the source:
//
//   const char* Text = "Входящий канал №"_cp1251;
//
// A character that 1251 cannot hold stops the compilation. At run time
// Utf8ToCp1251 and Cp1251ToUtf8 do the same for tools and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Unicode code points of the bytes 0x80 to 0xFF of code page 1251; 0 marks
// the one byte (0x98) that has no character.
inline constexpr char32_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// The 1251 byte of a code point, or -1 when the code page has none.
constexpr int Cp1251ByteOf(char32_t CodePoint) {
  if (CodePoint < 0x80) return static_cast<int>(CodePoint);
  for (int I = 0; I < 128; ++I)
    if (kCp1251High[I] == CodePoint) return 0x80 + I;
  return -1;
}

// Decodes one UTF-8 sequence at Text[Pos]; advances Pos. Returns
// 0xFFFFFFFF for a malformed sequence.
constexpr char32_t DecodeUtf8(std::string_view Text, std::size_t& Pos) {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char Lead = Byte(Pos);
  int Extra = Lead < 0x80         ? 0
              : (Lead >> 5) == 6  ? 1
              : (Lead >> 4) == 14 ? 2
              : (Lead >> 3) == 30 ? 3
                                  : -1;
  if (Extra < 0 || Pos + static_cast<std::size_t>(Extra) >= Text.size() + (Extra == 0 ? 1 : 0)) {
    ++Pos;
    return 0xFFFFFFFF;
  }
  char32_t Code = Extra == 0 ? Lead : (Lead & (0x3F >> Extra));
  for (int I = 1; I <= Extra; ++I) {
    const unsigned char Next = Byte(Pos + static_cast<std::size_t>(I));
    if ((Next & 0xC0) != 0x80) {
      Pos += static_cast<std::size_t>(I);
      return 0xFFFFFFFF;
    }
    Code = (Code << 6) | (Next & 0x3F);
  }
  Pos += static_cast<std::size_t>(Extra) + 1;
  return Code;
}

template <std::size_t N>
struct tUtf8Literal {
  char Bytes[N]{};
  constexpr tUtf8Literal(const char (&Text)[N]) {
    for (std::size_t I = 0; I < N; ++I) Bytes[I] = Text[I];
  }
};

template <std::size_t N>
struct tCp1251Text {
  char Bytes[N]{};
  constexpr const char* c_str() const { return Bytes; }
};

template <std::size_t N>
constexpr tCp1251Text<N> ConvertLiteral(const tUtf8Literal<N>& Source) {
  tCp1251Text<N> Result{};
  const std::string_view Text(Source.Bytes, N - 1);
  std::size_t Out = 0;
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const int Byte = Cp1251ByteOf(DecodeUtf8(Text, Pos));
    if (Byte < 0) throw "character outside code page 1251";  // stops compilation
    Result.Bytes[Out++] = static_cast<char>(Byte);
  }
  return Result;
}

template <tUtf8Literal Source>
struct tCp1251Storage {
  static constexpr tCp1251Text<sizeof(Source.Bytes)> Value = ConvertLiteral(Source);
};

// Letter case in code page 1251: every capital the code page holds (Latin
// A-Z, Cyrillic А-Я, Ё, Ђ, Є, Ї, Ґ, ...) and its small letter are one letter
// for the comparisons that ignore case; every other byte stays as it is.
char Cp1251Lower(char C);
std::string Cp1251Lowered(std::string_view Text);
bool SameTextCp1251(std::string_view A, std::string_view B);

// Run-time conversions; characters without a counterpart become '?'.
std::string Utf8ToCp1251(std::string_view Utf8);
std::string Cp1251ToUtf8(std::string_view Cp1251);

}  // namespace platform

template <platform::tUtf8Literal Source>
constexpr const char* operator""_cp1251() {
  return platform::tCp1251Storage<Source>::Value.c_str();
}
