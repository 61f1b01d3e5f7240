// The host simulator: a host for the module, the way the exchange's call
// processing server is one. It loads the real built module through its ten
// exports and plays calls against it in virtual time, measures it under
// load, and carries the operator's tools for the exchange setup text.
//
//   hostsim info            what the module offers
//   hostsim play FILE...    play scenario files (see examples/)
//   hostsim load            many concurrent calls; prints the figures
//   hostsim soak            live calls through setup reloads, closes and shutdowns
//   hostsim setup ...       the operator's setup tools
#include <CLI/CLI.hpp>

#include "hostsim/cli.h"
// The operator's tools on the setup text (hostsim/setup_tools/).
#include "hostsim/setup_tools/setup_commands.h"

int main(int argc, char** argv) {
  CLI::App App{"Host simulator: plays calls through the transit scenario module"};
  // Options begin with "-" on every system: a path such as /work/x.toml is
  // a path, also in the Windows build.
  App.allow_windows_style_options(false);
  App.require_subcommand(1);
  hostsim::AddInfoCommand(App);
  hostsim::AddPlayCommand(App);
  hostsim::AddLoadCommand(App);
  hostsim::AddSoakCommand(App);

  // ---- Operator tools on the setup text: their one registration call ----
  AddSetupCommands(App);
  // ----

  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& Error) {
    return SetupCommandsExit(App, Error);
  }
  return 0;
}
