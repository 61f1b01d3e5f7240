/*
 * Turns a subcommand's result or exception into the exit status that CLI11 carries up to main.
 */
#include "hostsim/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>

namespace hostsim {

void FinishCommand(const std::function<int()>& Work, int FailureStatus) {
  int Status = FailureStatus;
  try {
    Status = Work();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "hostsim: %s\n", Error.what());
  }
  // Thrown outside the try, since CLI::RuntimeError is itself a std::exception and would be caught
  // above.
  if (Status != 0) throw CLI::RuntimeError(Status);
}

}  // namespace hostsim
