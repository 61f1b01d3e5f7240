/*
 * Registers the setup subcommands with CLI11 and turns a run of one into a single report text and
 * an exit status. Parsing fills one shared argument record; the callback passes it to a Run
 * function, which loads the inputs, has the report built in memory and only then prints it, so a
 * tool error leaves the standard output empty. The status travels back as an exception from
 * Finish, which SetupCommandsExit tells apart from the parser's own errors. AddSetupCommands
 * therefore comes before the parse, and SetupCommandsExit handles the error the parse throws.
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

// One record serves all three commands: File is FILE of check and route but OLD of diff, and Batch
// belongs to route and diff. An empty Batch means no batch was given.
struct tSetupArguments {
  std::string File;
  std::string NewFile;
  std::string Batch;
  std::string Number;
  std::string AON;
  int32_t InNode = 0;
  std::optional<int32_t> OutNode;
  int32_t AONIndex = -1;
  tCheckOptions Check;
};

// Writes by length, so percent signs and zero bytes in Text go out as they are.
void Emit(std::FILE* Stream, const std::string& Text) {
  std::fwrite(Text.data(), 1, Text.size(), Stream);
  std::fflush(Stream);
}

// Ends the command with Status; a zero status lets the parse finish.
void Finish(int Status) {
  // App.exit prints nothing for a RuntimeError, so the report already written stays the only
  // output.
  if (Status != seOK) throw CLI::RuntimeError(Status);
}

int ToolError(const char* Command, const std::string& Error) {
  Emit(stderr, std::string("hostsim setup ") + Command + ": " + Error + "\n");
  return seToolError;
}

int RunCheck(const tSetupArguments& Arguments) {
  tSetupInspection Setup;
  std::string Error, Report;
  if (!Setup.Load(Arguments.File, Error)) return ToolError("check", Error);
  const int Status = WriteSetupCheck(Setup, Arguments.Check, Report);
  Emit(stdout, Report);
  return Status;
}

int RunRoute(const tSetupArguments& Arguments, bool HasCall) {
  std::vector<tRouteQuery> Batch;
  std::string Error, Report;
  if (!Arguments.Batch.empty()) {
    // The batch and the arguments are checked before the setup is loaded, so a bad argument is
    // reported even when FILE is bad too.
    if (!ReadRouteBatch(Arguments.Batch, Batch, Error)) return ToolError("route", Error);
  } else if (!HasCall) {
    return ToolError("route", "--in-node and --number are required (or --batch FILE)");
  }
  tRouteQuery Query;
  Query.Call.InNode = Arguments.InNode;
  Query.Call.AONIndex = Arguments.AONIndex;
  // The flag and the node go together: without --out-node the flag is true and 0 is a filler,
  // while --out-node 0 clears the flag and really means node 0.
  Query.AnyOutNode = !Arguments.OutNode;
  Query.Call.OutNode = Arguments.OutNode.value_or(0);
  // A missing value, not an empty string, marks text that code page 1251 cannot hold.
  const std::optional<std::string> Number = hostsim::Utf8ToCp1251(Arguments.Number);
  const std::optional<std::string> AON = hostsim::Utf8ToCp1251(Arguments.AON);
  if (!Number || !AON)
    return ToolError("route", "--number and --aon must be UTF-8 text that code page 1251 can hold");
  Query.Call.Number = *Number;
  Query.Call.AON = *AON;
  tSetupInspection Setup;
  if (!Setup.Load(Arguments.File, Error)) return ToolError("route", Error);
  const int Status = Arguments.Batch.empty() ? WriteSetupRoute(Setup, Query, Report)
                                             : WriteSetupBatch(Setup, Batch, Report);
  Emit(stdout, Report);
  return Status;
}

int RunDiff(const tSetupArguments& Arguments) {
  std::vector<tRouteQuery> Batch;
  std::string Error, Report;
  if (!Arguments.Batch.empty() && !ReadRouteBatch(Arguments.Batch, Batch, Error))
    return ToolError("diff", Error);
  tSetupInspection Old, New;
  // OLD is loaded first and NEW only if that succeeds, so Error describes the first file that
  // failed.
  if (!Old.Load(Arguments.File, Error) || !New.Load(Arguments.NewFile, Error))
    return ToolError("diff", Error);
  // A null pointer asks for drawn calls; a batch that was given is passed on even when it holds no
  // calls.
  const int Status = WriteSetupDiff(Old, New, Arguments.Batch.empty() ? nullptr : &Batch, Report);
  Emit(stdout, Report);
  return Status;
}

}  // namespace

}  // namespace setup_tools

void AddSetupCommands(CLI::App& App) {
  using namespace setup_tools;
  // The options write into this record and the callbacks read it during the parse, after this
  // function has returned; the shared pointers they capture keep it alive.
  auto Arguments = std::make_shared<tSetupArguments>();
  CLI::App* Setup =
      App.add_subcommand("setup", "Read an exchange setup file the way the module reads it");
  Setup->require_subcommand(1);

  CLI::App* Check = Setup->add_subcommand(
      "check",
      "Show the groups with the values in force, then what would misroute or drop calls: "
      "overlapping node ranges, values that fell back to a default, UTF-8 text, masks the "
      "module cannot apply, groups never read or reached. Exit 0 no finding, 1 findings, 2 the "
      "module refuses the text or serves no call from it, 3 the tool could not run");
  Check->add_option("FILE", Arguments->File, "Setup file (code page 1251)")->required();
  Check->add_flag("--strict", Arguments->Check.Strict,
                  "Findings count as errors: exit 2 instead of 1");
  Check->add_flag("-q,--quiet", Arguments->Check.Quiet,
                  "Print only the errors and findings, as FILE:LINE: kind: text");
  Check->callback([Arguments] { Finish(RunCheck(*Arguments)); });

  CLI::App* Route = Setup->add_subcommand(
      "route",
      "Show what the module does with a call: groups, completeness, authorization, the number "
      "to dial and the AON index, through one out node or every outgoing group; exit 0 dialled, "
      "1 the module ends the call, 3 the tool could not run");
  Route->add_option("FILE", Arguments->File, "Setup file (code page 1251)")->required();
  CLI::Option* InNode =
      Route->add_option("--in-node", Arguments->InNode, "Node the call arrives on");
  CLI::Option* Number = Route->add_option("--number", Arguments->Number, "Received number");
  CLI::Option* AON = Route->add_option("--aon", Arguments->AON, "Caller's number (default: none)");
  CLI::Option* AONIndex = Route->add_option("--aon-index", Arguments->AONIndex,
                                            "Calling-number index the host reports (default: -1)");
  CLI::Option* OutNode =
      Route->add_option("--out-node", Arguments->OutNode,
                        "Out node the host seizes (default: one for every outgoing group)");
  // A batch row carries these values itself, so combining one of them with --batch is a parse
  // error, not a silent override.
  Route
      ->add_option("--batch", Arguments->Batch,
                   "CSV file of calls: header in-node,number,aon,aon-index,out-node; one "
                   "report line per call")
      ->excludes(InNode)
      ->excludes(Number)
      ->excludes(AON)
      ->excludes(AONIndex)
      ->excludes(OutNode);
  // These two options are not marked required because --batch replaces them. Counting occurrences
  // lets --in-node 0 pass as given although it equals the default.
  Route->callback([Arguments, InNode, Number] {
    Finish(RunRoute(*Arguments, InNode->count() > 0 && Number->count() > 0));
  });

  CLI::App* Diff = Setup->add_subcommand(
      "diff",
      "Show what a reload from OLD to NEW changes: whether the module takes NEW, nodes that "
      "move to another group, group values that change, calls whose outcome changes; exit 0 "
      "routing unchanged, 1 it changes, 3 the tool could not run");
  Diff->add_option("OLD", Arguments->File, "Setup in force (code page 1251)")->required();
  Diff->add_option("NEW", Arguments->NewFile, "Setup to load (code page 1251)")->required();
  Diff->add_option("--batch", Arguments->Batch,
                   "CSV file of calls to compare (as for route) instead of the calls drawn "
                   "from the masks of both texts");
  Diff->callback([Arguments] { Finish(RunDiff(*Arguments)); });
}

int SetupCommandsExit(CLI::App& App, const CLI::ParseError& Error) {
  const int Status = App.exit(Error);
  const CLI::App* Setup = App.get_subcommand("setup");
  const bool Ours = dynamic_cast<const CLI::RuntimeError*>(&Error) != nullptr;
  // Help keeps status 0 and a status thrown by Finish passes unchanged. Other errors count as ours
  // only once "setup" was parsed: a missing FILE, 106 in CLI11, becomes the tool's 3.
  if (Status != 0 && !Ours && Setup && Setup->parsed() > 0) return setup_tools::seToolError;
  return Status;
}
