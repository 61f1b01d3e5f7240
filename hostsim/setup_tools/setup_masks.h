// What is wrong with a mask, in the operator's terms: the part of the mask
// the module cannot use and what the module does instead. The module's own
// routines decide; these texts only name the cause.
#pragma once

#include <string>

namespace setup_tools {

// A dial mask: empty when the module applies all of it.
std::string DialMaskProblem(const std::string& Mask);

// A number-plan mask: empty when some number can match it.
std::string NumberPlanMaskProblem(const std::string& Mask);

}  // namespace setup_tools
