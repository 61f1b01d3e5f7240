#include "boundary/module_init.h"

#include <vector>

namespace {

// Both lists exist from the first use on, which may be another unit's
// load-time registration, and live until the library is unloaded.
std::vector<tProcedure>& StartProcs() {
  static std::vector<tProcedure> Procs;
  return Procs;
}
std::vector<tProcedure>& StopProcs() {
  static std::vector<tProcedure> Procs;
  return Procs;
}

tSessionListFactory GFactory = nullptr;
// Plain variables: initialisation and finalisation never overlap any other
// export, so they need no lock.
int32_t GInitCount = 0;
tSessionListInterface* GSessionList = nullptr;

}  // namespace

void SetSessionListFactory(tSessionListFactory Factory) { GFactory = Factory; }
void AddStartProc(tProcedure Procedure) { StartProcs().push_back(Procedure); }
void AddStopProc(tProcedure Procedure) { StopProcs().push_back(Procedure); }

void ModuleInitialize() {
  // Counted whatever the start procedures do: a start procedure that fails
  // must not leave a session list that the next finalisation cannot reach,
  // nor let the next initialisation make a second one.
  const bool First = GInitCount == 0;
  ++GInitCount;
  if (First) {
    GSessionList = GFactory ? GFactory() : nullptr;
    for (tProcedure Procedure : StartProcs()) Procedure();
  }
}

void ModuleFinalize() {
  if (GInitCount <= 0) return;
  if (--GInitCount > 0) return;
  // The sessions go first: destroying the list stops the worker after the
  // handler it is running and destroys every session, so nothing a stop
  // procedure frees (the setup managers) is in use any more.
  delete GSessionList;
  GSessionList = nullptr;
  for (tProcedure Procedure : StopProcs()) Procedure();
}

int32_t ModuleInitCount() { return GInitCount; }
tSessionListInterface* ModuleSessionList() { return GSessionList; }
