// The violations the explorer knows about and does not count as new: the
// accepted ones (the scenario is meant to behave so, and no harm follows)
// and the known faults (the behaviour is a fault, it has been reported and
// awaits its mend in the scenario). README.md in this folder explains each.
//
// When a family's fault is mended, its entry goes, and so does its cause in
// the list at the end of CheckCall (invariants.cpp): a cause that no longer
// starts a family would otherwise take the violations of other families
// that follow it in the same call.
#pragma once

#include <string>

namespace explorer {

struct tExplained {
  // A violation kind; a trailing "*" matches any ending, a leading "*" any
  // beginning.
  const char* Kind;
  bool Accepted;  // false: a known fault
  const char* Why;
};

// Null when the kind is on neither list.
const tExplained* Explain(const std::string& Flow, const std::string& Kind);

}  // namespace explorer
