// How the tariffing log lines show amounts and moments: payments in the
// currency unit and date-times as day/month/year hour:minute:second.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Payment (ten-thousandths of the currency unit) in the currency unit: the
// shortest decimal form with at most 15 significant digits, a whole amount
// without a decimal point, the system locale's decimal separator
// (125 gives "0.0125" where the separator is ".", 0 gives "0").
std::string PaymentText(int64_t Payment);
// The same text in Text, without an allocation.
std::string_view PaymentText(char (&Text)[32], int64_t Payment);

// A date-time (days since 1899-12-30, the fraction the time of day) as
// "dd/mm/yyyy hh:nn:ss", slashes and colons whatever the locale; the zero
// date-time is "30/12/1899 00:00:00". A value outside the years 1 to 9999
// (or no number at all, as a malformed reply may carry) gives the empty
// text.
std::string LogDateTimeText(double DateTime);
// The same text in Text, without an allocation.
std::string_view LogDateTimeText(char (&Text)[19], double DateTime);
