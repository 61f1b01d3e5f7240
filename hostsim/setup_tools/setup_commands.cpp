/*
 * Registers the "setup" command tree with the command-line library and runs whichever of its two
 * commands was chosen. The parse fills one argument record shared by both commands, and the chosen
 * callback then loads the file into its own tSetupInspection, has a report written into a string
 * and hands the status to Finish. Output is sent only once the result is known, so a run prints
 * either a report or an error, not a mixture.
 */
#include "hostsim/setup_tools/setup_commands.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>

#include "hostsim/setup_tools/setup_reports.h"
#include "hostsim/text_codec.h"

namespace setup_tools {

namespace {

struct tSetupArguments {
  std::string File;
  std::string Number;
  std::string AON;
  int32_t InNode = 0;
  int32_t OutNode = 0;
  int32_t AONIndex = -1;
};

// Writes by length and without a format string, so percent signs in the setup's own texts come out
// unchanged.
void Emit(std::FILE* Stream, const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), Stream);
  std::fflush(Stream);
}

// Ends the command with Status; a zero status lets the parse finish.
void Finish(int Status) {
  if (Status != seOK) throw CLI::RuntimeError(Status);
}

int RunCheck(const tSetupArguments& Arguments) {
  tSetupInspection Setup;
  std::string Error, Report;
  if (!Setup.Load(Arguments.File, Error)) {
    Emit(stderr, "hostsim setup check: " + Error + "\n");
    return seError;
  }
  // A refused or failed setup still gets this far, because Load returns false only for a file it
  // cannot read; its report goes to the standard output with status 1.
  const int Status = WriteSetupCheck(Setup, Report);
  Emit(stdout, Report);
  return Status;
}

int RunRoute(const tSetupArguments& Arguments) {
  tRouteQuery Query;
  Query.InNode = Arguments.InNode;
  Query.OutNode = Arguments.OutNode;
  Query.AONIndex = Arguments.AONIndex;
  // The manager compares and dials texts in code page 1251, so both are converted before the file
  // is opened; an empty optional means the conversion failed.
  const std::optional<std::string> Number = hostsim::Utf8ToCp1251(Arguments.Number);
  const std::optional<std::string> AON = hostsim::Utf8ToCp1251(Arguments.AON);
  if (!Number || !AON) {
    Emit(stderr,
         "hostsim setup route: --number and --aon must be UTF-8 text that code page "
         "1251 can hold\n");
    return seError;
  }
  Query.Number = *Number;
  Query.AON = *AON;
  tSetupInspection Setup;
  std::string Error, Report;
  if (!Setup.Load(Arguments.File, Error)) {
    Emit(stderr, "hostsim setup route: " + Error + "\n");
    return seError;
  }
  const int Status = WriteSetupRoute(Setup, Query, Report, Error);
  // seNotAccepted is an answer too: a call the mask forbids prints its report and exits with 1.
  if (Status == seError)
    Emit(stderr, "hostsim setup route: " + Error + "\n");
  else
    Emit(stdout, Report);
  return Status;
}

}  // namespace

}  // namespace setup_tools

void AddSetupCommands(CLI::App& App) {
  using namespace setup_tools;
  // The callbacks run after this function has returned, and the options write into these fields by
  // reference. Each callback therefore holds a copy of the pointer, which keeps the record alive
  // as long as App.
  auto Arguments = std::make_shared<tSetupArguments>();
  CLI::App* Setup =
      App.add_subcommand("setup", "Read an exchange setup file the way the module reads it");
  Setup->require_subcommand(1);

  CLI::App* Check = Setup->add_subcommand(
      "check",
      "Show the groups with the values in force, defaults, malformed values, DISABLED "
      "masks and what is never read or never reached, with line numbers");
  Check->add_option("FILE", Arguments->File, "Setup file (code page 1251)")->required();
  Check->callback([Arguments] { Finish(RunCheck(*Arguments)); });

  CLI::App* Route = Setup->add_subcommand(
      "route",
      "Show what the module does with one call: groups, completeness, the number to "
      "dial and the AON index");
  Route->add_option("FILE", Arguments->File, "Setup file (code page 1251)")->required();
  Route->add_option("--in-node", Arguments->InNode, "Node the call arrives on")->required();
  Route->add_option("--number", Arguments->Number, "Received number")->required();
  Route->add_option("--aon", Arguments->AON, "Caller's number (default: none)");
  Route->add_option("--aon-index", Arguments->AONIndex,
                    "Calling-number index the host reports (default: -1)");
  Route->add_option("--out-node", Arguments->OutNode, "Out node the host seizes")->required();
  Route->callback([Arguments] { Finish(RunRoute(*Arguments)); });
}
