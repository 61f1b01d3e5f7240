#include "variables/container.h"

#include "boundary/comma_text.h"
#include "platform/codepage.h"
#include "variables/name_value.h"

namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

}  // namespace

tContainer::tContainer(std::string Name) : FName(std::move(Name)) {}

std::ptrdiff_t tContainer::IndexOf(std::string_view Name) const {
  for (std::size_t I = 0; I < FValues.size(); ++I) {
    const auto Line = SplitNameValue(FValues[I]);
    if (Line && platform::SameTextCp1251(Line->Name, Name)) return static_cast<std::ptrdiff_t>(I);
  }
  return -1;
}

std::string tContainer::GetValue(std::string_view Name) const {
  const std::ptrdiff_t I = IndexOf(Name);
  if (I < 0) return {};
  return std::string(SplitNameValue(FValues[static_cast<std::size_t>(I)])->Value);
}

bool tContainer::HasValue(std::string_view Name) const { return IndexOf(Name) >= 0; }

void tContainer::SetValue(std::string_view Name, std::string_view Value) {
  const std::ptrdiff_t I = IndexOf(Name);
  if (Value.empty()) {
    if (I >= 0) FValues.erase(FValues.begin() + I);
    return;
  }
  std::string Line;
  Line.reserve(Name.size() + 1 + Value.size());
  Line.append(Name).append(1, '=').append(Value);
  if (I >= 0)
    FValues[static_cast<std::size_t>(I)] = std::move(Line);
  else
    FValues.push_back(std::move(Line));
}

std::string tContainer::GetHexText() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const std::string Text = WriteCommaText(FValues);
  std::string Hex;
  Hex.reserve(Text.size() * 2);
  for (unsigned char C : Text) {
    Hex += kDigits[C >> 4];
    Hex += kDigits[C & 0xF];
  }
  return Hex;
}

void tContainer::SetHexText(std::string_view Text) {
  std::string Decoded;
  Decoded.reserve(Text.size() / 2);
  for (std::size_t I = 0; I + 1 < Text.size(); I += 2) {
    const int High = HexDigit(Text[I]);
    const int Low = HexDigit(Text[I + 1]);
    if (High < 0 || Low < 0) continue;  // reads as 0, which is dropped
    const int Byte = High * 16 + Low;
    if (Byte != 0) Decoded += static_cast<char>(Byte);
  }
  FValues = ReadCommaText(Decoded);
}

std::string tContainer::GetLines() const {
  std::string Lines;
  for (const std::string& Line : FValues)
    Lines.append(FName).append(1, '.').append(Line).append("\r\n");
  return Lines;
}
