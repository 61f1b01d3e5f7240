// hostsim play FILE...: plays each scenario file through the module and
// checks its expectations. Exit status: 0 when every expectation held, 1
// when one failed, 2 when a file or the module could not be used.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/cli.h"
#include "hostsim/module_host.h"
#include "hostsim/report.h"
#include "hostsim/scenario_file.h"
#include "hostsim/sim_host.h"

namespace hostsim {

namespace {

struct tPlayOptions {
  std::vector<std::string> Files;
  std::string Module;
  std::string Out = "hostsim-out";
  bool Quiet = false;
  bool NoDiagrams = false;
  bool Legend = false;
};

// 0 passed, 1 an expectation failed, 2 the file or the module failed.
int PlayFile(const tPlayOptions& Options, const std::string& File) {
  tScenario Scenario;
  try {
    Scenario = ReadScenarioFile(File);
  } catch (const tScenarioError& Error) {
    std::fprintf(stderr, "hostsim: %s\n", Error.what());
    return 2;
  }
  // The command line wins over the scenario file, and the file over the built-in name.
  const std::string Module =
      !Options.Module.empty() ? Options.Module
                              : (!Scenario.Module.empty() ? Scenario.Module : "transit_scenario");
  // Filled from the simulation before it is destroyed; the report below runs after the module is
  // finalised.
  std::vector<tTraceEntry> Trace;
  std::vector<tCallRun> Calls;
  try {
    tModuleHost Host(ModulePath(Module));
    Host.Initialize();
    {
      // The inner block ends the simulation before Finalize, while the module is still
      // initialised.
      tSimHost Sim(Host, Scenario);
      try {
        Sim.Run();
      } catch (...) {
        // The simulation and its trace are gone once the exception leaves this block, so what was
        // played so far is printed first.
        if (!Options.Quiet) PrintTrace(stdout, Scenario, Sim.Trace());
        throw;
      }
      Trace = Sim.Trace();
      Calls = Sim.Calls();
    }
    Host.Finalize();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "hostsim: %s: %s\n", File.c_str(), Error.what());
    return 2;
  }
  if (!Options.Quiet) {
    std::printf("\n== %s%s%s\n", File.c_str(), Scenario.Title.empty() ? "" : ": ",
                Scenario.Title.c_str());
    PrintTrace(stdout, Scenario, Trace);
  }
  PrintSummary(stdout, Scenario, Calls);
  // Diagrams are written for calls with failed expectations too; the status is settled after them.
  if (!Options.NoDiagrams) {
    try {
      const auto Paths = WriteDiagrams(Options.Out, Scenario, Trace, Calls);
      for (const std::string& Path : Paths) std::printf("  diagram: %s\n", Path.c_str());
    } catch (const std::exception& Error) {
      std::fprintf(stderr, "hostsim: %s\n", Error.what());
      return 2;
    }
  }
  for (const tCallRun& Run : Calls)
    if (!Run.Failures.empty()) return 1;
  return 0;
}

}  // namespace

void AddPlayCommand(CLI::App& App) {
  // Shared with the callback, because the options are filled and the callback runs during
  // App.parse, after this function has returned.
  auto Options = std::make_shared<tPlayOptions>();
  CLI::App* Play = App.add_subcommand("play", "Play call scenario files through the module");
  Play->add_option("files", Options->Files, "scenario files (TOML)");
  Play->add_option("-m,--module", Options->Module,
                   "module name or path (default: the file's, else transit_scenario)");
  Play->add_option("-o,--out", Options->Out, "folder for the sequence diagrams")
      ->capture_default_str();
  Play->add_flag("-q,--quiet", Options->Quiet, "print only the summaries");
  Play->add_flag("--no-diagrams", Options->NoDiagrams, "write no diagrams");
  Play->add_flag("--legend", Options->Legend, "print what the trace's marks and names mean");
  Play->callback([Options] {
    if (Options->Legend) PrintLegend(stdout);
    if (Options->Files.empty()) {
      // --legend alone is a complete request and ends with status 0.
      if (Options->Legend) return;
      std::fprintf(stderr, "hostsim: play needs a scenario file (see docs/scenario-files.md)\n");
      throw CLI::RuntimeError(2);
    }
    int Status = 0;
    // A failing file does not stop the ones after it, and the worst status wins: 0, 2 and 1 give
    // 2.
    for (const std::string& File : Options->Files)
      Status = std::max(Status, PlayFile(*Options, File));
    // The folder is missing when no file got as far as its diagrams; the index is then left out.
    if (!Options->NoDiagrams && std::filesystem::is_directory(Options->Out)) {
      try {
        std::printf("\nAll diagrams: %s\n", WriteDiagramIndex(Options->Out).c_str());
      } catch (const std::exception& Error) {
        std::fprintf(stderr, "hostsim: %s\n", Error.what());
        Status = 2;
      }
    }
    // CLI::RuntimeError is a CLI::ParseError, so the catch in main receives the status.
    if (Status != 0) throw CLI::RuntimeError(Status);
  });
}

}  // namespace hostsim
