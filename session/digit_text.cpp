#include "session/digit_text.h"

std::string DigitsToText(std::string_view Codes) {
  // Sized once and written in place: one character per code, no growth
  // checks between them.
  std::string Text(Codes.size(), '?');
  char* Out = Text.data();
  for (const char Code : Codes) {
    const unsigned char Value = static_cast<unsigned char>(Code);
    *Out++ = Value < 16 ? kDigitTable[Value] : '?';
  }
  return Text;
}
