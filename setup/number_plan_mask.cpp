#include "setup/number_plan_mask.h"

bool IsNumberCompleteByMasks(const std::vector<std::string>& Masks, std::string_view Number) {
  for (const std::string& Mask : Masks) {
    if (Mask.size() != Number.size() || Mask.find('-') != std::string::npos) continue;
    // The mask fits some candidate exactly when it fits the one whose x-run
    // is the mask's own trailing x-run: a longer fixed part only adds
    // characters that must match as well.
    std::size_t Fixed = Mask.size();
    while (Fixed > 0 && Mask[Fixed - 1] == 'x') --Fixed;
    if (Number.compare(0, Fixed, Mask, 0, Fixed) == 0) return true;
  }
  return false;
}
