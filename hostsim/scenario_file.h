// Reads a call scenario file (TOML, UTF-8) into a tScenario. Paths in the
// file are taken relative to the file's folder. A malformed file, an
// unknown key, a value of the wrong kind or a file it names that cannot be
// read is a tScenarioError whose text begins with "<file>:<line>:".
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/scenario.h"

namespace hostsim {

class tScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

tScenario ReadScenarioFile(const std::string& Path);

// The keys the reader takes, table by table ("[[call]]", "[host]", ...):
// any other key is an error.
struct tScenarioKeys {
  std::string Where;
  std::vector<std::string> Keys;
};
const std::vector<tScenarioKeys>& ScenarioFileKeys();
// The same from a text, with Path used in messages and for relative paths.
tScenario ReadScenarioText(const std::string& Text, const std::string& Path);

}  // namespace hostsim
