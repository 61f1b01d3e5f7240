// The command line of the host simulator. main.cpp builds one CLI11 app and
// asks each part of the simulator to add its subcommands to it.
//
// A subcommand's callback does its work and reports a failure by printing
// its own message and throwing CLI::RuntimeError(exit status); main returns
// that status. Success is status 0.
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
}

namespace hostsim {

// hostsim info [--module M]: what the module offers a host.
void AddInfoCommand(CLI::App& App);
// hostsim play FILE...: plays call scenario files (play_command.cpp).
void AddPlayCommand(CLI::App& App);
// hostsim load: many concurrent calls and the figures (load_command.cpp).
void AddLoadCommand(CLI::App& App);
// hostsim soak: live calls while the setup reloads and the host closes at random.
void AddSoakCommand(CLI::App& App);

// Runs a subcommand's work and ends it as described above: an exception
// the work lets out is printed as "hostsim: <what>" and gives
// FailureStatus; any status other than 0 throws CLI::RuntimeError(status).
void FinishCommand(const std::function<int()>& Work, int FailureStatus);

// The module to load: a path, or the name of a module (lib<name>.so or
// <name>.dll) built beside the simulator or packed with it (the package's
// <system>/ folder beside tools/); throws naming both places when neither
// holds it.
std::string ModulePath(const std::string& NameOrPath);

}  // namespace hostsim
