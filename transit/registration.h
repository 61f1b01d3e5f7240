// The transit unit's start and stop procedures: the start procedure
// creates the process-wide holder of the setup managers and registers the
// transit scenario class with the session list; the stop procedure
// destroys the holder with every manager in it.
#pragma once

#include "setup/setup_mngr_holder.h"

// The holder while the module is initialised, else null.
tATSSetupMNGRHolder* SetupMNGRHolder();
