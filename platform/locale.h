// The system locale's number format, as far as the module shows numbers in
// it (payments in the tariffing log lines).
#pragma once

namespace platform {

// The decimal separator of the user's default locale; "." when the system
// names none.
char DecimalSeparator();

}  // namespace platform
