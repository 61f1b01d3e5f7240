/*
 * Keeps one section's lines in a tNameValueLines and converts them to and from hexadecimal comma
 * text. Named access goes through that list's lookup, whereas SetHexText assigns the lines
 * directly, so its input bypasses SetValue's rule on empty values.
 */
#include "variables/container.h"

#include "boundary/comma_text.h"

namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

}  // namespace

tContainer::tContainer(std::string Name) : FName(std::move(Name)) {}

std::string tContainer::GetValue(std::string_view Name) const { return FValues.GetValue(Name); }

bool tContainer::HasValue(std::string_view Name) const { return FValues.HasValue(Name); }

void tContainer::SetValue(std::string_view Name, std::string_view Value) {
  FValues.SetValue(Name, Value);
}

std::string tContainer::GetHexText() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string Text = WriteCommaText(FValues.Lines());
  std::string Hex;
  Hex.reserve(Text.size() * 2);
  // unsigned char keeps C >> 4 within 0 to 15; a negative char would index before kDigits.
  for (unsigned char C : Text) {
    Hex += kDigits[C >> 4];
    Hex += kDigits[C & 0xF];
  }
  return Hex;
}

void tContainer::SetHexText(std::string_view Text) {
  std::string Decoded;
  Decoded.reserve(Text.size() / 2);
  // Testing I + 1 avoids an underflow on empty text. "41003D5A4" decodes to "A=Z": 00 is dropped
  // and the last 4 has no partner.
  for (std::size_t I = 0; I + 1 < Text.size(); I += 2) {
    const int High = HexDigit(Text[I]);
    const int Low = HexDigit(Text[I + 1]);
    if (High < 0 || Low < 0) continue;  // reads as 0, which is dropped
    const int Byte = High * 16 + Low;
    if (Byte != 0) Decoded += static_cast<char>(Byte);
  }
  FValues.Lines() = ReadCommaText(Decoded);
}

std::string tContainer::GetLines() const {
  std::string Lines;
  for (const std::string& Line : FValues.Lines())
    Lines.append(FName).append(1, '.').append(Line).append("\r\n");
  return Lines;
}
