// Prints the load times of setup texts of two kinds (the large setup of 500
// incoming and 500 outgoing groups, and small texts with large counts), as
// the median and spread of several rounds, then the rates of the setup
// manager's group lookups (node lists parsed once per load) against the
// same lookups reading every group's node-list text anew on each call.
// Usage: bench_setup [seconds per measurement, default 1] [rounds, default 7]
#include <algorithm>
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

struct tText {
  const char* Name;
  std::vector<std::string> Lines;
};

// Small texts whose counts reach far past the sections they write: every
// one of them makes the manager read up to its literal limits.
std::vector<tText> SmallTexts() {
  return {
      {"counts only (2147483647 groups, no sections)",
       {"[Common]", "UpdateProcess=Off", "Incoming=2147483647", "Outgoing=2147483647"}},
      {"far group and mask numbers",
       {"[Common]", "Incoming=2147483647", "Outgoing=$7FFFFFFF", "[Outgoing_2000000000]",
        "Nodes=5000,7", "MasksCount=0x7FFFFFFF", "Masks_1=[1]9(1-)", "Masks_2000000000=DISABLED"}},
      {"large mask counts in every group",
       {"[Common]", "Incoming=3", "Outgoing=1100", "[Incoming_1]", "Nodes=1-5",
        "MasksCount=2147483647", "Masks_70=8xxx", "[Incoming_2]", "MasksCount=1000", "[Outgoing_1]",
        "Nodes=1-9", "MasksCount=2147483647", "Masks_65=DISABLED", "[Outgoing_1050]", "Nodes=10",
        "MasksCount=64"}},
  };
}

struct tSpread {
  double Median, Low, High;
};

tSpread SpreadOf(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const std::size_t N = Values.size();
  return {N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2, Values.front(),
          Values.back()};
}

// Milliseconds per load over about Seconds of loading.
double LoadMilliseconds(tATSSetupMNGR& Manager, const std::vector<std::string>& Lines,
                        double Seconds) {
  int Loads = 0;
  const tClock::time_point Start = tClock::now();
  do {
    Manager.LoadFromStrings(Lines);
    ++Loads;
  } while (SecondsSince(Start) < Seconds);
  return SecondsSince(Start) * 1000 / Loads;
}

}  // namespace

int main(int argc, char** argv) {
  const double Seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  const int Rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  std::vector<tText> Texts = {{"500+500 groups", tSetupGenerator(1).Lines(500, 500)}};
  for (tText& Text : SmallTexts()) Texts.push_back(std::move(Text));

  // The kinds take turns within each round, in alternating order.
  std::vector<std::vector<double>> Times(Texts.size());
  for (int Round = 0; Round < Rounds; ++Round)
    for (std::size_t K = 0; K < Texts.size(); ++K) {
      const std::size_t T = Round % 2 == 0 ? K : Texts.size() - 1 - K;
      tATSSetupMNGR Manager;
      Times[T].push_back(LoadMilliseconds(Manager, Texts[T].Lines, Seconds / 4));
    }
  std::printf("load (LoadFromStrings), %d rounds, median (lowest-highest):\n", Rounds);
  for (std::size_t T = 0; T < Texts.size(); ++T) {
    const tSpread Load = SpreadOf(Times[T]);
    std::printf("  %-46s %8.3f ms (%.3f-%.3f), %zu lines\n", Texts[T].Name, Load.Median, Load.Low,
                Load.High, Texts[T].Lines.size());
  }
  std::printf("  target for the 500+500 groups: at most 2 ms\n");

  const std::vector<std::string>& Lines = Texts.front().Lines;
  tATSSetupMNGR Manager;
  if (!Manager.LoadFromStrings(Lines)) return 1;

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
  std::printf("lookups, node lists parsed once:   %10.0f lookups/s\n", Parsed.LookupsPerSecond);
  std::printf("lookups, node lists read per call: %10.0f lookups/s\n", Literal.LookupsPerSecond);
  std::printf("ratio:                             %10.1fx (target: at least 10x)\n",
              Parsed.LookupsPerSecond / Literal.LookupsPerSecond);
  return 0;
}
