// Small texts the setup reports share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "hostsim/setup_tools/setup_inspection.h"

namespace setup_tools {

// A 1251 text in double quotes, in UTF-8.
std::string Quoted(std::string_view Cp1251);
// "1 group", "2 groups".
std::string Count(std::size_t N, const char* What);
// Why the module does not accept the text, with the line:
// "line 2: UpdateProcess is "On", not exactly "Off"", "line 14: Outgoing_2
// MasksCount is -1, below 0"; empty when it accepts it.
std::string LoadProblem(const tSetupInspection& Setup);

}  // namespace setup_tools
