// A unit whose start procedure fails the first time it runs in the
// process, for the initialisation-counting tests.
#include <stdexcept>

#include "boundary/module_init.h"

namespace {

int GRuns = 0;

void FailFirstStart() {
  if (GRuns++ == 0) throw std::runtime_error("start procedure fails");
}

const tProcedureRegistrar GRegistrar(&FailFirstStart, nullptr);

}  // namespace
