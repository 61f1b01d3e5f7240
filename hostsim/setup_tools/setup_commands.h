// The operator's setup commands of the host simulator:
//
//   hostsim setup check FILE
//   hostsim setup route FILE --in-node N --number X [--aon Y] [--aon-index K]
//                            --out-node M
//
// Both read FILE with the module's own setup manager. Exit status: 0 when
// the text is accepted (check) or the number is dialled (route); 1 when the
// module refuses the text or ends the call; 2 for an unreadable file or a
// call node no group serves; the command-line library's own statuses for
// bad arguments. Errors go to the standard error, naming the file and line,
// and nothing is written to the standard output then.
#pragma once

namespace CLI {
class App;
}

// Adds the subcommand "setup" with "check" and "route" to App. Their
// callbacks end the parse with CLI::RuntimeError carrying a non-zero exit
// status, so that App.exit() returns it.
void AddSetupCommands(CLI::App& App);
