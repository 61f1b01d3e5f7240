// Prints the rates of the setup manager's group lookups (node lists parsed
// once per load) against the same lookups reading every group's node-list
// text anew on each call, their ratio, and the load time of the setup text.
// Usage: bench_setup [seconds per measurement, default 1]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "generated_setup.h"
#include "literal_lookup.h"
#include "setup/setup_mngr.h"

namespace {

using tClock = std::chrono::steady_clock;

double SecondsSince(tClock::time_point Start) {
  return std::chrono::duration<double>(tClock::now() - Start).count();
}

// One lookup round: every node 0-2047 once, incoming and outgoing. Returns
// a checksum of the answers so that both ways can be compared.
template <typename tIncoming, typename tOutgoing>
uint64_t Round(tIncoming&& Incoming, tOutgoing&& Outgoing) {
  tATSIncomingCallParams In;
  tATSOutgoingCallParams Out;
  uint64_t Sum = 0;
  for (int32_t Node = 0; Node <= 2047; ++Node) {
    int32_t Status = 0;
    if (Incoming(Node, In, Status)) Sum = Sum * 31 + static_cast<uint32_t>(In.GroupNumber);
    Sum = Sum * 31 + static_cast<uint32_t>(Status);
    if (Outgoing(Node, Out, In.GroupNumber)) Sum = Sum * 31 + 1;
    Sum = Sum * 31 + static_cast<uint32_t>(Out.GroupNumber);
  }
  return Sum;
}

struct tRate {
  double LookupsPerSecond;
  uint64_t Checksum;
};

template <typename tIncoming, typename tOutgoing>
tRate Measure(double Seconds, tIncoming&& Incoming, tOutgoing&& Outgoing) {
  const uint64_t Checksum = Round(Incoming, Outgoing);
  int64_t Rounds = 0;
  const tClock::time_point Start = tClock::now();
  do {
    if (Round(Incoming, Outgoing) != Checksum) std::abort();
    ++Rounds;
  } while (SecondsSince(Start) < Seconds);
  return {static_cast<double>(Rounds) * 2048 * 2 / SecondsSince(Start), Checksum};
}

}  // namespace

int main(int argc, char** argv) {
  const double Seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  const std::vector<std::string> Lines = tSetupGenerator(1).Lines(500, 500);

  tATSSetupMNGR Manager;
  int Loads = 0;
  const tClock::time_point LoadStart = tClock::now();
  do {
    if (!Manager.LoadFromStrings(Lines)) return 1;
    ++Loads;
  } while (SecondsSince(LoadStart) < Seconds / 2);
  const double LoadMs = SecondsSince(LoadStart) * 1000 / Loads;

  const tRate Parsed = Measure(
      Seconds,
      [&](int32_t Node, tATSIncomingCallParams& P, int32_t& S) {
        return Manager.GetIncomingParams(Node, P, S);
      },
      [&](int32_t Node, tATSOutgoingCallParams& P, int32_t K) {
        return Manager.GetOutgoingParams(Node, P, K);
      });
  const tRate Literal = Measure(
      Seconds,
      [&](int32_t Node, tATSIncomingCallParams& P, int32_t& S) {
        return LiteralGetIncomingParams(Manager, Node, P, S);
      },
      [&](int32_t Node, tATSOutgoingCallParams& P, int32_t K) {
        return LiteralGetOutgoingParams(Manager, Node, P, K);
      });
  if (Parsed.Checksum != Literal.Checksum) {
    std::printf("the two lookups disagree\n");
    return 1;
  }

  std::printf("setup: %zu lines, %zu incoming and %zu outgoing groups\n", Lines.size(),
              Manager.IncomingGroups().size(), Manager.OutgoingGroups().size());
  std::printf("load (LoadFromStrings):            %10.3f ms\n", LoadMs);
  std::printf("lookups, node lists parsed once:   %10.0f lookups/s\n", Parsed.LookupsPerSecond);
  std::printf("lookups, node lists read per call: %10.0f lookups/s\n", Literal.LookupsPerSecond);
  std::printf("ratio:                             %10.1fx (target: at least 10x)\n",
              Parsed.LookupsPerSecond / Literal.LookupsPerSecond);
  return 0;
}
