/*
 * A static registrar holds the start and stop procedures for the module; a repeated start keeps
 * the holder it finds, and the scenario class is registered only when a session list is current.
 */
#include "transit/registration.h"

#include <memory>

#include "boundary/module_init.h"
#include "runtime/scenario_class.h"
#include "runtime/sessions_list.h"
#include "transit/ats_scenario.h"

namespace {

const tScenarioClassOf<tAutoAtsScenario> GTransitClass;
std::unique_ptr<tATSSetupMNGRHolder> GHolder;

void StartTransit() {
  if (!GHolder) GHolder = std::make_unique<tATSSetupMNGRHolder>();
  if (tAutoSessionsList* List = CurrentSessionsList()) List->RegisterScenario(&GTransitClass);
}

void StopTransit() { GHolder.reset(); }

const tProcedureRegistrar GRegistrar(&StartTransit, &StopTransit);

}  // namespace

tATSSetupMNGRHolder* SetupMNGRHolder() { return GHolder.get(); }
