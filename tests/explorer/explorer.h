// The search: from every prefix of a flow's walk, every sequence of up to
// Depth further events that a host may deliver, breadth first, so that the
// first sequence found for a kind of violation is a shortest one. States
// already seen (by the host model's hash of the observable call) with at
// least as many events left are not expanded again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/explorer/runner.h"

namespace explorer {

struct tExploreOptions {
  int Depth = 2;
  std::size_t Batch = 64;     // sessions played side by side
  uint64_t MaxSequences = 0;  // 0: no limit
  bool Progress = false;      // a line per level on stderr
  // Only the walk prefixes of these lengths are explored from (a deep run
  // shared among processes); the walk itself is followed to its end.
  std::size_t FirstPrefix = 0;
  std::size_t LastPrefix = SIZE_MAX;
  // Random walks instead of the whole search (SampleWalks): how many
  // sequences to play, and the seed of the choices.
  uint64_t Samples = 0;
  uint64_t Seed = 1;
};

struct tFinding {
  tViolation Violation;
  std::vector<tEvent> Sequence;       // the shortest sequence that shows it
  std::vector<std::string> AllKinds;  // every kind that sequence shows
  uint64_t Count = 0;                 // sequences that showed it
};

struct tExploreReport {
  std::string Flow;
  std::size_t WalkLength = 0;
  std::size_t WalkReached = 0;  // walk events the module followed
  uint64_t Sequences = 0;
  uint64_t States = 0;
  uint64_t Messages = 0;
  int DepthReached = 0;  // most events beyond a walk prefix
  std::size_t LongestSequence = 0;
  bool Truncated = false;  // MaxSequences stopped the search
  bool Sampled = false;    // random walks (SampleWalks), from Seed
  uint64_t Seed = 0;
  uint64_t ImpatientRuns = 0;  // states ended by the impatient host as well
  // Distinct (state, event kind, node role) pairs tried, by the depth of
  // the event (index 0: depth 1).
  std::vector<uint64_t> PairsByDepth;
  // At depth 1 from the states of the walk's prefixes: the (state, event)
  // pairs a host could deliver there, and the ones not tried.
  uint64_t RootPairs = 0;
  std::vector<std::string> RootPairsMissed;
  double Seconds = 0;
  std::map<std::string, tFinding> Findings;  // by violation kind
};

tExploreReport Explore(tRunner& Runner, const tFlow& Flow, const tExploreOptions& Options);

// Where the whole search is beyond reach (every sequence of five events is
// some billions per flow), random walks of up to Depth events from walk
// prefixes chosen at random, each event chosen at random among those a
// host could deliver in the state reached. Every step is played and
// checked as its own sequence (with the patient host's ending, and the
// impatient host's for a state first seen), so a walk of five checks five
// sequences. Options.Samples sequences in all; the same seed and batch
// give the same walks.
tExploreReport SampleWalks(tRunner& Runner, const tFlow& Flow, const tExploreOptions& Options);

// The sorted, distinct violation kinds of one run.
std::vector<std::string> KindsOf(const tRunResult& Result);

}  // namespace explorer
