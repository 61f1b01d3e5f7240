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
    // Reported: the make-call result is taken in every state, so one that
    // arrives after the close request brings an out node that nothing
    // releases any more (the closing released the out leg before it came).
    {"*",
     {"out-node-left-seized:seized-while-closing", false,
      "a make-call result after the close request seizes an out node the closing no longer "
      "releases"}},
    // A one-shot timer the host still holds when the session ends fires into
    // no session; its message is dropped, nothing is held.
    {"*",
     {"one-shot-timer-left-running", true,
      "a one-shot timer that outlives the session expires by itself; its message finds no "
      "session"}},
    // After an error report the host has taken the node back: the scenario
    // forgets the out node without disconnecting or releasing it.
    {"*",
     {"out-node-left-seized-after-error", true,
      "the host reported an error on the out node; the scenario leaves the node to the host"}},
};

bool Matches(std::string_view Pattern, std::string_view Text) {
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
