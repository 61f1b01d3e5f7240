#include "platform/codepage.h"

namespace platform {

std::string Utf8ToCp1251(std::string_view Utf8) {
  std::string Result;
  Result.reserve(Utf8.size());
  for (std::size_t Pos = 0; Pos < Utf8.size();) {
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
      Result.push_back(static_cast<char>(0xC0 | (Code >> 6)));
      Result.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    } else {
      Result.push_back(static_cast<char>(0xE0 | (Code >> 12)));
      Result.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
      Result.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
    }
  }
  return Result;
}

}  // namespace platform
