/*
 * Reads setup integers through one shared parser; the mask variant first skips leading blanks and
 * words the failure.
 */
#include "setup/setup_integer.h"

#include "boundary/int_text.h"

bool TryReadSetupInteger(std::string_view Text, int32_t& Value) {
  return TryParseInt32(Text, Value, tHexPrefixes::Any);
}

bool TryConvertMaskInteger(std::string_view Text, int32_t& Value, std::string& ErrorText) {
  std::string_view Digits = Text;
  while (!Digits.empty() && Digits.front() == ' ') Digits.remove_prefix(1);
  if (TryReadSetupInteger(Digits, Value)) return true;
  // Quotes Text rather than Digits, so leading blanks stay visible in the message.
  std::string Message(1, '\'');
  Message.append(Text).append("' is not a valid integer value");
  ErrorText = std::move(Message);
  return false;
}
