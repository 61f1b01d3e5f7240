// Taking session variables out of the open-parameter lines.
//
// A line "<section>.<name>=<value>" whose section is one of the store's
// (matched exactly) sets that variable and leaves the list; every other
// line stays, in its order. The lines are taken from the last to the
// first, so the earliest of several lines for one variable decides its
// value, and an empty value removes what a later line had set.
#pragma once

#include <string>
#include <vector>

#include "variables/variable_container.h"

void TakeVariablesFromParams(std::vector<std::string>& Params, tVariableContainer& Variables);
