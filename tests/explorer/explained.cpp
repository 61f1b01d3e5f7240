#include "tests/explorer/explained.h"

#include <string_view>

namespace explorer {

namespace {

struct tEntry {
  const char* Flow;  // "*": every flow
  tExplained Explained;
};

const tEntry kEntries[] = {
    // The stand-in scenario keeps one fault on purpose, so that the
    // explorer's own tests see it found.
    {"standin",
     {"out-node-left-seized", false,
      "the stand-in takes a make-call result after the close request without looking at its "
      "state"}},

    // Accepted (first, so that they hold in every family). A one-shot timer the host still holds
    // when the session ends
    // (the alert timer: the closing kills only the tick and state timers)
    // fires into no session; its message is dropped, nothing is held.
    {"*",
     {"one-shot-timer-left-running*", true,
      "a one-shot timer that outlives the session expires by itself; its message finds no "
      "session"}},
    // After an error report the host has taken the node back: the scenario
    // forgets the out node without disconnecting or releasing it.
    {"*",
     {"out-node-left-seized-after-error*", true,
      "the host reported an error on the out node; the scenario leaves the node to the host"}},

    // Known faults, reported; README.md gives the shortest sequence of each.
    // The make-call result is taken in every state: one that arrives after
    // the close request brings an out node that nothing releases any more.
    {"*",
     {"*:seized-while-closing", false,
      "a make-call result after the close request seizes an out node the closing no longer "
      "releases (or releases out of order)"}},
    // A TarCreateMTRService reply that arrives while closing creates a
    // service; the wrong-state termination stops before the service step.
    {"*",
     {"*:created-while-closing", false,
      "a service created after the session began closing is never closed"}},
    // The out node's ready report is taken in every state: a second one
    // creates a second service, and only the last is closed.
    {"*",
     {"service-left-open:replaced-by-another", false,
      "a second ready report of the out node creates a second service; the first is never "
      "closed"}},
    // The shutdown message ends the call through Close alone: the call leg
    // and the tariff session are closed, the out leg and the service are
    // not, and events after it act on a half-closed call.
    {"*",
     {"*:after-shutdown", false,
      "the shutdown closes only the call leg and the tariff session; the out leg and the service "
      "stay, and later events act on them"}},
    // A handed-over call is taken only with the message batch: a close
    // before the batch leaves the call node the host handed over.
    {"redirect",
     {"call-node-left-seized:never-taken", false,
      "a close request before the message batch leaves the handed-over call node seized"}},
    // A batch that arrives after the close request starts the handed-over
    // call again, after its tariff session was closed.
    {"redirect",
     {"*:batch-while-closing", false,
      "a message batch after the close request starts the call again"}},

};

bool Matches(std::string_view Pattern, std::string_view Text) {
  if (!Pattern.empty() && Pattern.front() == '*') {
    Pattern.remove_prefix(1);
    return Text.size() >= Pattern.size() && Text.substr(Text.size() - Pattern.size()) == Pattern;
  }
  if (!Pattern.empty() && Pattern.back() == '*') {
    Pattern.remove_suffix(1);
    return Text.substr(0, Pattern.size()) == Pattern;
  }
  return Pattern == Text;
}

}  // namespace

const tExplained* Explain(const std::string& Flow, const std::string& Kind) {
  for (const tEntry& Entry : kEntries)
    if ((std::string_view(Entry.Flow) == "*" || Entry.Flow == Flow) &&
        Matches(Entry.Explained.Kind, Kind))
      return &Entry.Explained;
  return nullptr;
}

}  // namespace explorer
