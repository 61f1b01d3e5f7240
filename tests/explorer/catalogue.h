// The events the explorer offers, generated from the session framework's
// message catalogue: every message code the framework dispatches is listed
// once with the shape of its record and whether the transit scenario
// handles it; each handled code becomes events in every variant a host
// may send (each node role, each pair of roles, each reply and its
// repeats, replies with no request pending, the host's answers to the
// commands whose outcome the scenario reads).
//
// A call model (call_model.h) offers of these the ones that can be
// delivered to the call as it stands: an out node only while one is held,
// a repeat only after a first reply, the timers that run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/explorer/event.h"

namespace explorer {

enum class eShape : int32_t {
  Session,    // a session message (no node)
  Node,       // a one-node channel event
  Pair,       // a two-node channel event
  CallNode,   // a channel event the scenario takes for the call node alone
  MakeCall,   // the make-call result
  Tariff,     // a tariffing reply
  Plugin,     // another plug-in's reply
  Timer,      // a timer message
  LeftToBase  // dispatched to the framework's base handler only
};

struct tFamily {
  uint32_t Code;
  const char* Handler;
  eShape Shape;
};

// Every code of the framework's message catalogue, in code order.
const std::vector<tFamily>& MessageFamilies();

// Every event the explorer can offer. A timer entry stands for each timer
// that runs when it is offered.
const std::vector<tEvent>& Catalogue();

// An event's kind and node roles without its variant ("busy out",
// "connected call foreign", "reply TarOpenSession", "makecall"): the pairs
// of state and event kind that the search counts.
std::string KindAndRole(const tEvent& Event);

}  // namespace explorer
