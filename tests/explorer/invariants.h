// What must hold after every explored call, checked on the commands the
// host model recorded and the session information read after every
// message:
//
// - the session ends (the closing notification is sent);
// - every out node the session was given is disconnected and released, and
//   the call node is disconnected with a cause and released, unless the
//   host reported it off line; no node is released twice, none while the
//   session still holds it, none that the host never seized for the
//   session or named in a message;
// - no command names a node after its release (releases of nodes the
//   session does not hold, answered to the host's reports, excepted), and
//   no channel command names node -1;
// - a channel report about nodes the session does not hold (a foreign
//   node, one it let go, -1) changes nothing but the release of those
//   nodes (a bridge report naming other nodes is a protocol error that ends
//   the call);
// - every tariff session the host opened or handed over and every service
//   it created is closed, each at most once, and no tariff request follows
//   the close of its tariff session;
// - no make-call command while the session holds an out node; the call
//   never goes back to an earlier state; no timer below 0 ms;
// - release causes are the scenario's own (or the cause of a busy report);
// - the call ends in its fixed order (out leg, closing state, service, call
//   leg, tariff session, timers, notification), and once closing the
//   session never enters another state;
// - nothing is sent after the closing notification, and no periodic timer
//   is left running.
//
// That the host can always end the session is checked by the runner's
// impatient ending (runner.h), with these same checks.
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
