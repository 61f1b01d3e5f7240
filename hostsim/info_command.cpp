// hostsim info: loads the module through its ten exports, initialises it
// and lists the scenarios it offers with their default open parameters.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/cli.h"
#include "hostsim/module_host.h"

namespace hostsim {

namespace {

int RunInfo(const std::string& Module) {
  tModuleHost Host(ModulePath(Module));
  std::printf("Loaded %s\n", Host.Path().c_str());
  Host.Initialize();
  const std::vector<std::string> Names = Host.ScenarioNames();
  std::printf("The module offers %zu scenario(s)\n", Names.size());
  for (const std::string& Name : Names)
    std::printf("\nScenario \"%s\"\n  default open parameters:\n%s\n", Name.c_str(),
                Indent(Host.ScenarioDefaults(Name), "    ").c_str());
  Host.Finalize();
  return 0;
}

}  // namespace

void AddInfoCommand(CLI::App& App) {
  CLI::App* Info = App.add_subcommand("info", "List the scenarios the module offers");
  auto Module = std::make_shared<std::string>("transit_scenario");
  Info->add_option("-m,--module", *Module, "module name or path")->capture_default_str();
  Info->callback([Module] { FinishCommand([&] { return RunInfo(*Module); }, 1); });
}

}  // namespace hostsim
