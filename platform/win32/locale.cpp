/*
 * Returns the user's decimal separator, or a point unless it is exactly one char.
 */
#include "platform/locale.h"

#include <windows.h>

namespace platform {

char DecimalSeparator() {
  char Text[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Text, sizeof Text) < 2 || Text[1] != 0)
    return '.';
  return Text[0];
}

}  // namespace platform
