#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

namespace {

char EnvironmentSeparator() {
  const locale_t Locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (Locale == static_cast<locale_t>(0)) return '.';
  const char* Radix = nl_langinfo_l(RADIXCHAR, Locale);
  const char Separator = Radix && Radix[0] && !Radix[1] ? Radix[0] : '.';
  freelocale(Locale);
  return Separator;
}

}  // namespace

char DecimalSeparator() {
  // The locale the environment names, not the process's current one: the
  // host may never have called setlocale. A process's environment does not
  // change from outside, so it is read once (reading it costs as much as a
  // whole call's other log lines).
  static const char Separator = EnvironmentSeparator();
  return Separator;
}

}  // namespace platform
