// Date-time arithmetic shared by the system clocks: days since 1899-12-30,
// the fraction being the time of day.
#pragma once

#include <cstdint>

namespace platform {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
constexpr int64_t DaysFromCivil(int64_t Year, unsigned Month, unsigned Day) {
  Year -= Month <= 2;
  const int64_t Era = (Year >= 0 ? Year : Year - 399) / 400;
  const unsigned YearOfEra = static_cast<unsigned>(Year - Era * 400);
  const unsigned DayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146097 + static_cast<int64_t>(DayOfEra) - 719468;
}

// Days since 1899-12-30 of the given civil date.
constexpr int64_t DaysFromEpoch(int Year, int Month, int Day) {
  return DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) -
         DaysFromCivil(1899, 12, 30);
}

// Milliseconds from midnight to the given whole second of the day.
constexpr double MsOfDay(int Hour, int Minute, int Second) {
  return ((Hour * 60.0 + Minute) * 60.0 + Second) * 1000.0;
}

// The date-time of a day since 1899-12-30 and the milliseconds into it.
constexpr double DateTimeFromDays(int64_t Days, double Ms) {
  return static_cast<double>(Days) + Ms / 86400000.0;
}

constexpr double DateTimeFromParts(int Year, int Month, int Day, int Hour, int Minute, int Second,
                                   int Millisecond) {
  return DateTimeFromDays(DaysFromEpoch(Year, Month, Day),
                          MsOfDay(Hour, Minute, Second) + Millisecond);
}

static_assert(DaysFromCivil(1899, 12, 30) == -25569, "epoch of the date-time");

}  // namespace platform
