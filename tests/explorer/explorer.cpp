#include "tests/explorer/explorer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "tests/explorer/catalogue.h"

namespace explorer {

namespace {

struct tNode {
  std::vector<tEvent> Sequence;
  std::size_t WalkLength = 0;  // the walk prefix it starts with
  int Extra = 0;               // events after that prefix
  bool Root = false;
  uint64_t ParentHash = 0;  // the state it was played from
};

}  // namespace

std::vector<std::string> KindsOf(const tRunResult& Result) {
  std::vector<std::string> Kinds;
  for (const tViolation& Violation : Result.Violations) Kinds.push_back(Violation.Kind);
  std::sort(Kinds.begin(), Kinds.end());
  Kinds.erase(std::unique(Kinds.begin(), Kinds.end()), Kinds.end());
  return Kinds;
}

tExploreReport Explore(tRunner& Runner, const tFlow& Flow, const tExploreOptions& Options) {
  const auto Started = std::chrono::steady_clock::now();
  const auto Walk = ParseSequence(Flow.Walk);
  if (!Walk) throw std::invalid_argument("the walk of flow " + Flow.Name + " does not parse");

  tExploreReport Report;
  Report.Flow = Flow.Name;
  Report.WalkLength = Walk->size();
  const uint64_t FirstMessages = Runner.Messages();

  std::unordered_map<uint64_t, int> Expanded;  // state -> most events left when expanded
  std::unordered_set<uint64_t> Seen;
  std::unordered_set<uint64_t> EndedByImpatientHost;
  std::vector<std::unordered_set<std::string>> Pairs(static_cast<std::size_t>(Options.Depth));
  // The events tried at depth 1 from a state, and the events a host could
  // deliver in the states of the walk's prefixes.
  std::unordered_map<uint64_t, std::unordered_set<std::string>> TriedFrom;
  std::map<std::pair<uint64_t, std::string>, std::vector<std::string>> RootEnabled;
  const auto Record = [&](const tRunResult& Result, const std::vector<std::string>& Kinds) {
    for (const tViolation& Violation : Result.Violations) {
      auto [Finding, New] = Report.Findings.try_emplace(Violation.Kind);
      if (New) {
        Finding->second.Violation = Violation;
        Finding->second.Sequence = Result.Delivered;
        Finding->second.AllKinds = Kinds;
      }
      ++Finding->second.Count;
    }
  };
  std::vector<std::vector<tNode>> Levels(1);
  Levels[0].push_back(tNode{{}, 0, 0, true});
  uint64_t Queued = 1;

  for (std::size_t Level = 0; Level < Levels.size(); ++Level) {
    // Levels grow while this one is read: take it out first.
    std::vector<tNode> Nodes = std::move(Levels[Level]);
    for (std::size_t Start = 0; Start < Nodes.size(); Start += Options.Batch) {
      if (Options.MaxSequences && Report.Sequences >= Options.MaxSequences) {
        Report.Truncated = true;
        break;
      }
      const std::size_t End = std::min(Nodes.size(), Start + Options.Batch);
      std::vector<std::vector<tEvent>> Sequences;
      for (std::size_t I = Start; I < End; ++I) Sequences.push_back(Nodes[I].Sequence);
      std::vector<tRunResult> Results = Runner.Run(Flow, Sequences);
      // Every state first reached in this batch is also ended by a host that
      // answers nothing it was asked before its close request.
      std::vector<std::vector<tEvent>> Impatient;

      for (std::size_t I = Start; I < End; ++I) {
        const tNode& Node = Nodes[I];
        tRunResult& Result = Results[I - Start];
        ++Report.Sequences;
        Report.DepthReached = std::max(Report.DepthReached, Node.Extra);
        Report.LongestSequence = std::max(Report.LongestSequence, Result.Delivered.size());
        Seen.insert(Result.Hash);
        Record(Result, KindsOf(Result));
        // An event counts as tried from a state once its sequence has been
        // played.
        if ((Node.Extra == 1 || (Node.Root && Node.WalkLength > 0)) && !Node.Sequence.empty())
          TriedFrom[Node.ParentHash].insert(EventName(Node.Sequence.back()));
        if (!Result.EndedInSequence && EndedByImpatientHost.insert(Result.Hash).second)
          Impatient.push_back(Node.Sequence);
        if (Node.Root && !Result.EndedInSequence && Node.WalkLength >= Options.FirstPrefix &&
            Node.WalkLength <= Options.LastPrefix) {
          std::vector<std::string>& Names = RootEnabled[{Result.Hash, Result.State}];
          if (Names.empty())
            for (const tEvent& Event : Result.Enabled) Names.push_back(EventName(Event));
        }

        const auto Enabled = [&](const tEvent& Event) {
          return std::find(Result.Enabled.begin(), Result.Enabled.end(), Event) !=
                 Result.Enabled.end();
        };
        const bool WalkGoesOn =
            Node.Root && Node.WalkLength < Walk->size() && Enabled((*Walk)[Node.WalkLength]);
        if (Node.Root) Report.WalkReached = std::max(Report.WalkReached, Node.WalkLength);
        if (Levels.size() <= Level + 1) Levels.resize(Level + 2);
        if (WalkGoesOn) {
          tNode Next{Node.Sequence, Node.WalkLength + 1, 0, true, Result.Hash};
          Next.Sequence.push_back((*Walk)[Node.WalkLength]);
          Levels[Level + 1].push_back(std::move(Next));
          ++Queued;
        }
        if (Result.EndedInSequence) continue;
        const int Left = Options.Depth - Node.Extra;
        auto [Known, First] = Expanded.try_emplace(Result.Hash, Left);
        if (!First) {
          if (Known->second >= Left) continue;
          Known->second = Left;
        }
        if (Left <= 0) continue;
        if (Node.WalkLength < Options.FirstPrefix || Node.WalkLength > Options.LastPrefix) continue;
        // With a limit, no more sequences are queued than may be played:
        // a deep search stopped early keeps its memory to what it plays.
        if (Options.MaxSequences && Queued >= Options.MaxSequences) continue;
        for (const tEvent& Event : Result.Enabled) {
          Pairs[static_cast<std::size_t>(Node.Extra)].insert(Result.State + "|" +
                                                             KindAndRole(Event));
          // The walk's own next event is the next root, with more events left.
          if (WalkGoesOn && Event == (*Walk)[Node.WalkLength]) continue;
          tNode Child{Node.Sequence, Node.WalkLength, Node.Extra + 1, false, Result.Hash};
          Child.Sequence.push_back(Event);
          Levels[Level + 1].push_back(std::move(Child));
          ++Queued;
        }
      }
      if (!Impatient.empty()) {
        Report.ImpatientRuns += Impatient.size();
        for (const tRunResult& Result : Runner.Run(Flow, Impatient, eEnding::Impatient))
          Record(Result, KindsOf(Result));
      }
    }
    if (Report.Truncated) break;
    if (Options.Progress)
      std::fprintf(stderr, "  %s: level %zu, %llu sequences, %zu states, %zu kinds found\n",
                   Flow.Name.c_str(), Level, static_cast<unsigned long long>(Report.Sequences),
                   Seen.size(), Report.Findings.size());
  }
  Report.States = Seen.size();
  for (const auto& Each : Pairs) Report.PairsByDepth.push_back(Each.size());
  for (const auto& [Root, Names] : RootEnabled) {
    const auto& Tried = TriedFrom[Root.first];
    for (const std::string& Name : Names) {
      ++Report.RootPairs;
      if (!Tried.count(Name) && Options.Depth > 0)
        Report.RootPairsMissed.push_back(Root.second + " | " + Name);
    }
  }
  Report.Messages = Runner.Messages() - FirstMessages;
  Report.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
  return Report;
}

}  // namespace explorer
