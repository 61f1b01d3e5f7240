#include "transit/tariff_texts.h"

#include <charconv>
#include <cmath>

#include "platform/days.h"
#include "platform/locale.h"

namespace {

constexpr int32_t kMsPerDay = 86400000;

// Civil date of a day count from 0000-03-01 (proleptic Gregorian, not
// negative: the dates shown lie in the years 1 to 9999), the inverse of
// platform::DaysFromCivil. Unsigned 32-bit arithmetic: the module's
// 32-bit builds divide 64-bit numbers through a library call.
void CivilFromDays(uint32_t Days, uint32_t& Year, unsigned& Month, unsigned& Day) {
  const uint32_t Era = Days / 146097;
  const unsigned DayOfEra = Days - Era * 146097;
  const unsigned YearOfEra =
      (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
  const unsigned DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const unsigned MonthIndex = (5 * DayOfYear + 2) / 153;
  Day = DayOfYear - (153 * MonthIndex + 2) / 5 + 1;
  Month = MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9;
  Year = YearOfEra + Era * 400 + (Month <= 2);
}

}  // namespace

std::string PaymentText(int64_t Payment) {
  char Text[32];
  return std::string(PaymentText(Text, Payment));
}

std::string_view PaymentText(char (&Text)[32], int64_t Payment) {
  // Below 10^15 ten-thousandths an amount has at most 15 digits, so its
  // exact decimal form is the shortest one of the double as well, and no
  // exponent is written: the units, the separator and the ten-thousandths
  // without their trailing zeros, as the library's general form would give.
  constexpr int64_t kExactBelow = 1'000'000'000'000'000;
  if (Payment > -kExactBelow && Payment < kExactBelow) {
    char* At = Text;
    if (Payment < 0) *At++ = '-';
    const uint64_t Amount = Payment < 0 ? 0 - static_cast<uint64_t>(Payment) : Payment;
    // Most amounts fit 32 bits, whose division needs no library call.
    uint32_t Fraction;
    if (Amount <= UINT32_MAX) {
      const uint32_t Small = static_cast<uint32_t>(Amount);
      At = std::to_chars(At, Text + sizeof Text, Small / 10000).ptr;
      Fraction = Small % 10000;
    } else {
      At = std::to_chars(At, Text + sizeof Text, Amount / 10000).ptr;
      Fraction = static_cast<uint32_t>(Amount % 10000);
    }
    if (Fraction != 0) {
      *At++ = platform::DecimalSeparator();
      int Digits = 4;
      for (; Fraction % 10 == 0; Fraction /= 10) --Digits;
      for (int I = Digits - 1; I >= 0; --I, Fraction /= 10)
        At[I] = static_cast<char>('0' + Fraction % 10);
      At += Digits;
    }
    return std::string_view(Text, static_cast<std::size_t>(At - Text));
  }
  const auto [End, Error] =
      std::to_chars(Text, Text + sizeof Text, static_cast<double>(Payment) / 10000.0,
                    std::chars_format::general, 15);
  if (Error != std::errc()) return "0";
  for (char* C = Text; C != End; ++C)
    if (*C == '.') *C = platform::DecimalSeparator();
  return std::string_view(Text, static_cast<std::size_t>(End - Text));
}

std::string LogDateTimeText(double DateTime) {
  char Text[19];
  return std::string(LogDateTimeText(Text, DateTime));
}

std::string_view LogDateTimeText(char (&Text)[19], double DateTime) {
  // 0001-01-01 and 9999-12-31 in days since 1899-12-30.
  constexpr double kFirst = -693593.0;
  constexpr double kLast = 2958466.0;
  if (!std::isfinite(DateTime) || DateTime < kFirst || DateTime >= kLast) return {};
  // Before 1899-12-30 the whole part counts the days back and the fraction
  // is still the time of that day. The range above keeps the days to 32
  // bits, and the conversion cuts toward zero as std::trunc does.
  int32_t WholeDays = static_cast<int32_t>(DateTime);
  // The milliseconds of the day, rounded half away from zero as std::llround
  // rounds them (they are not negative), without its library call. The
  // store to a double rounds what the 387 unit holds wider, as the call's
  // argument was rounded; the part cut off is then exact.
  volatile double Ms = std::fabs(DateTime - WholeDays) * kMsPerDay;
  const double Milliseconds = Ms;
  int32_t MsOfDay = static_cast<int32_t>(Milliseconds);
  if (Milliseconds - MsOfDay >= 0.5) ++MsOfDay;
  if (MsOfDay >= kMsPerDay) {
    MsOfDay -= kMsPerDay;
    WholeDays += DateTime < 0 ? -1 : 1;
  }
  // Days since 0000-03-01: 306 for 0001-01-01.
  constexpr int32_t kEpochFromMarch =
      static_cast<int32_t>(platform::DaysFromCivil(1899, 12, 30) + 719468);
  uint32_t Year;
  unsigned Month, Day;
  CivilFromDays(static_cast<uint32_t>(WholeDays + kEpochFromMarch), Year, Month, Day);
  const uint32_t Seconds = static_cast<uint32_t>(MsOfDay / 1000);
  // "DD/MM/YYYY hh:mm:ss"; the range above keeps every field to its width.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const auto Put = [&Text](int At, uint32_t Value) {
    Text[At] = kPairs[2 * Value];
    Text[At + 1] = kPairs[2 * Value + 1];
  };
  Put(0, Day);
  Text[2] = '/';
  Put(3, Month);
  Text[5] = '/';
  Put(6, Year / 100);
  Put(8, Year % 100);
  Text[10] = ' ';
  Put(11, Seconds / 3600);
  Text[13] = ':';
  Put(14, Seconds / 60 % 60);
  Text[16] = ':';
  Put(17, Seconds % 60);
  return std::string_view(Text, sizeof Text);
}
