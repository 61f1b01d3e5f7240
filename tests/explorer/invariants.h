// What must hold after every explored call, checked on the commands the
// host model recorded:
//
// - the session ends (the closing notification is sent);
// - every out node the session was given is disconnected and released, and
//   the call node is disconnected with a cause and released, unless the
//   host reported it off line; no node is released twice;
// - no command names a node after its release (releases of nodes the
//   session does not hold, answered to the host's reports, excepted), and
//   no channel command names node -1;
// - every tariff session the host opened and every service it created is
//   closed, and no tariff request follows the close of its tariff session;
// - release causes are the scenario's own (or the cause of a busy report);
// - the call ends in its fixed order (out leg, closing state, service, call
//   leg, tariff session, timers, notification), and once closing the
//   session never enters another state;
// - nothing is sent after the closing notification, and no periodic timer
//   is left running.
//
// A violation is named by a kind (a stable word, sometimes with the command
// or node it concerns after a colon) and explained by a detail text.
#pragma once

#include <string>
#include <vector>

#include "tests/explorer/call_model.h"

namespace explorer {

struct tViolation {
  std::string Kind;
  std::string Detail;
};

std::vector<tViolation> CheckCall(const tCallModel& Model);

// The display text of the closing state, as the session publishes it.
const std::string& ClosingStateText();

}  // namespace explorer
