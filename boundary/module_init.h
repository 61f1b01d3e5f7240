// Reference-counted initialisation of the module and its two procedure
// lists. Units that carry scenarios add a start and a stop procedure at load
// time (see tProcedureRegistrar); the first initialisation creates the
// session list and runs the start procedures in the order they were added,
// the last finalisation runs the stop procedures and destroys the list.
#pragma once

#include <cstdint>

#include "boundary/session_list_interface.h"

using tProcedure = void (*)();

void AddStartProc(tProcedure Procedure);
void AddStopProc(tProcedure Procedure);

// Adds a start and a stop procedure when a unit is loaded.
struct tProcedureRegistrar {
  tProcedureRegistrar(tProcedure Start, tProcedure Stop) {
    if (Start) AddStartProc(Start);
    if (Stop) AddStopProc(Stop);
  }
};

void ModuleInitialize();
void ModuleFinalize();
int32_t ModuleInitCount();
// The session list of the initialised module, or null.
tSessionListInterface* ModuleSessionList();
