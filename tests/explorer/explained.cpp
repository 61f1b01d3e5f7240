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

    // Accepted (first, so that they hold in every family). A one-shot timer
    // the host still holds when the session ends (the alert timer: the
    // closing kills only the tick and state timers) fires into no session;
    // its message is dropped, nothing is held.
    {"*",
     {"one-shot-timer-left-running*", true,
      "a one-shot timer that outlives the session expires by itself; its message finds no "
      "session"}},
    // After an error report the host has taken the node back: the scenario
    // forgets the out node without disconnecting or releasing it.
    {"*",
     {"out-node-left-seized-after-error*", true,
      "the host reported an error on the out node; the scenario leaves the node to the host"}},

    // A make-call result that comes after the call began closing brings a
    // node the call no longer wants: it is disconnected and released the
    // moment it arrives, which is after the call leg and the closing state.
    {"*",
     {"closing-order:out leg released after call leg released:seized-while-closing", true,
      "the out node came with a make-call result after the close began; it is released as it "
      "arrives"}},
    {"*",
     {"closing-order:out leg released after closing state entered:seized-while-closing", true,
      "the out node came with a make-call result after the close began; it is released as it "
      "arrives"}},
    {"*",
     {"closing-order:out leg released after service closed:seized-while-closing", true,
      "the out node came with a make-call result after the close began; it is released as it "
      "arrives"}},
    // A TarCreateMTRService reply while closing: no TarCloseService is sent
    // for the service it creates; the tariff session's close, already
    // sent, ends its services.
    {"*",
     {"service-left-open:created-while-closing", true,
      "a service created after the close began is ended by the tariff session's close, already "
      "sent"}},
    // While the call seizes a line, a make-call result naming the line it
    // gave back before is taken for the call: the host may have seized
    // that line again for the call's request, and a copy of the old result
    // looks the same. When it was a copy, the line is released a second
    // time at the end.
    {"*",
     {"*:stale-result", true,
      "a copy of an old make-call result, while seizing, cannot be told from the host seizing "
      "the line given back again"}},
    // A handed-over call is taken only with the message batch: until then
    // the host holds its node, and a close before the batch (or a batch
    // after the close, which no longer takes the call up) leaves it there.
    {"redirect",
     {"call-node-left-seized:never-taken", true,
      "the call is taken over only with the message batch; until then the host holds its node"}},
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
