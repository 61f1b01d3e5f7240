// The module library itself: everything it holds comes from the layers
// linked into it; this unit only gives the library a source of its own.
#include "boundary/transit_scenario.h"
