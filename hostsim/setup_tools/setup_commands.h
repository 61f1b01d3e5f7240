// The operator's setup commands of the host simulator:
//
//   hostsim setup check FILE [--strict] [--quiet]
//   hostsim setup route FILE --in-node N --number X [--aon Y] [--aon-index K]
//                            [--out-node M]
//   hostsim setup route FILE --batch CALLS
//   hostsim setup diff OLD NEW [--batch CALLS]
//
// All read their files with the module's own setup manager and route with
// its own lookups and mask routines. Exit status, as a linter's: 0 clean
// (check: no finding; route: dialled; diff: routing unchanged), 1 (check:
// findings; route: the module ends a call; diff: routing changes), 2
// (check: the module refuses the text or serves no call from it), 3 (the
// tool could not run: an unreadable file, bad arguments). Tool errors go to
// the standard error, naming the file and line, and nothing is written to
// the standard output then.
#pragma once

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

// Adds the subcommand "setup" with "check", "route" and "diff" to App. Their
// callbacks end the parse with CLI::RuntimeError carrying a non-zero exit
// status, so that App.exit() returns it.
void AddSetupCommands(CLI::App& App);

// App.exit(Error), with bad arguments of the setup commands given the
// tools' own status 3.
int SetupCommandsExit(CLI::App& App, const CLI::ParseError& Error);
