/*
 * Copies a group whole, and settles IgnoreMask and the empty number before trying masks, since an
 * empty mask would fit an empty number.
 */
#include "setup/incoming_params.h"

#include "setup/number_plan_mask.h"

void tATSIncomingCallParams::CopyFrom(const tATSIncomingCallParams& Group) {
  if (this != &Group) *this = Group;
}

bool tATSIncomingCallParams::IsNumberComplete(std::string_view Number) const {
  if (IgnoreMask) return true;
  if (Number.empty()) return false;
  return IsNumberCompleteByMasks(Masks, Number);
}
