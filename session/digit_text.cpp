/*
 * Looks up each byte separately as an unsigned index, so 1, 10, 200 yields "10?".
 */
#include "session/digit_text.h"

std::string DigitsToText(std::string_view Codes) {
  std::string Text;
  Text.reserve(Codes.size());
  for (const char Code : Codes) {
    const unsigned char Value = static_cast<unsigned char>(Code);
    Text += Value < 16 ? kDigitTable[Value] : '?';
  }
  return Text;
}
