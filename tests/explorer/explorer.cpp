#include "tests/explorer/explorer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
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

// Counts the run's violations; the first sequence that shows a kind is kept.
void RecordFindings(tExploreReport& Report, const tRunResult& Result,
                    const std::vector<std::string>& Kinds) {
  for (const tViolation& Violation : Result.Violations) {
    auto [Finding, New] = Report.Findings.try_emplace(Violation.Kind);
    if (New) {
      Finding->second.Violation = Violation;
      Finding->second.Sequence = Result.Delivered;
      Finding->second.AllKinds = Kinds;
    }
    ++Finding->second.Count;
  }
}

// The flow's walk; throws when it does not parse.
std::vector<tEvent> WalkOf(const tFlow& Flow) {
  auto Walk = ParseSequence(Flow.Walk);
  if (!Walk) throw std::invalid_argument("the walk of flow " + Flow.Name + " does not parse");
  return std::move(*Walk);
}

// A report of the flow, with what every run counts from its start: the
// messages played and the time taken (Finish fills them in).
class tReportTally {
 public:
  tReportTally(const tRunner& Runner, const tFlow& Flow, std::size_t WalkLength)
      : FRunner(Runner), FFirstMessages(Runner.Messages()) {
    FReport.Flow = Flow.Name;
    FReport.WalkLength = WalkLength;
  }
  tExploreReport& Report() { return FReport; }
  tExploreReport Finish() {
    FReport.Messages = FRunner.Messages() - FFirstMessages;
    FReport.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FStarted).count();
    return std::move(FReport);
  }

 private:
  const tRunner& FRunner;
  const uint64_t FFirstMessages;
  const std::chrono::steady_clock::time_point FStarted = std::chrono::steady_clock::now();
  tExploreReport FReport;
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
  const std::vector<tEvent> Walk = WalkOf(Flow);
  tReportTally Tally(Runner, Flow, Walk.size());
  tExploreReport& Report = Tally.Report();

  std::unordered_map<uint64_t, int> Expanded;  // state -> most events left when expanded
  std::unordered_set<uint64_t> Seen;
  std::unordered_set<uint64_t> EndedByImpatientHost;
  std::vector<std::unordered_set<std::string>> Pairs(static_cast<std::size_t>(Options.Depth));
  // The events tried at depth 1 from a state, and the events a host could
  // deliver in the states of the walk's prefixes.
  std::unordered_map<uint64_t, std::unordered_set<std::string>> TriedFrom;
  std::map<std::pair<uint64_t, std::string>, std::vector<std::string>> RootEnabled;
  const auto Record = [&](const tRunResult& Result, const std::vector<std::string>& Kinds) {
    RecordFindings(Report, Result, Kinds);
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
            Node.Root && Node.WalkLength < Walk.size() && Enabled(Walk[Node.WalkLength]);
        if (Node.Root) Report.WalkReached = std::max(Report.WalkReached, Node.WalkLength);
        if (Levels.size() <= Level + 1) Levels.resize(Level + 2);
        if (WalkGoesOn) {
          tNode Next{Node.Sequence, Node.WalkLength + 1, 0, true, Result.Hash};
          Next.Sequence.push_back(Walk[Node.WalkLength]);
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
          if (WalkGoesOn && Event == Walk[Node.WalkLength]) continue;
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
  return Tally.Finish();
}

tExploreReport SampleWalks(tRunner& Runner, const tFlow& Flow, const tExploreOptions& Options) {
  const std::vector<tEvent> Walk = WalkOf(Flow);
  tReportTally Tally(Runner, Flow, Walk.size());
  tExploreReport& Report = Tally.Report();
  Report.Sampled = true;
  Report.Seed = Options.Seed;

  // The walk's prefixes the module follows, each with what a host could
  // deliver after it.
  std::vector<std::vector<tEvent>> Prefixes;
  for (std::size_t Length = 0; Length <= Walk.size(); ++Length)
    Prefixes.emplace_back(Walk.begin(), Walk.begin() + static_cast<std::ptrdiff_t>(Length));
  const std::vector<tRunResult> PrefixResults = Runner.Run(Flow, Prefixes);
  struct tStart {
    std::size_t Length;
    const tRunResult* Result;
  };
  std::vector<tStart> Starts;
  for (std::size_t Length = 0; Length < PrefixResults.size(); ++Length) {
    const tRunResult& Result = PrefixResults[Length];
    Report.WalkReached = Length;
    if (!Result.EndedInSequence && !Result.Enabled.empty() && Length >= Options.FirstPrefix &&
        Length <= Options.LastPrefix)
      Starts.push_back({Length, &Result});
    const bool Follows = Length < Walk.size() &&
                         std::find(Result.Enabled.begin(), Result.Enabled.end(), Walk[Length]) !=
                             Result.Enabled.end();
    if (!Follows) break;
  }
  if (Starts.empty() || Options.Depth <= 0) return Tally.Finish();

  std::mt19937_64 Random(Options.Seed);
  const auto Pick = [&](std::size_t Count) {
    return std::uniform_int_distribution<std::size_t>(0, Count - 1)(Random);
  };
  struct tWalker {
    std::vector<tEvent> Sequence;
    int Extra = 0;
    std::string ParentState;  // the state the last event was delivered in
  };
  const auto Begin = [&](tWalker& Walker) {
    const tStart& Start = Starts[Pick(Starts.size())];
    Walker.Sequence = Prefixes[Start.Length];
    Walker.Sequence.push_back(Start.Result->Enabled[Pick(Start.Result->Enabled.size())]);
    Walker.Extra = 1;
    Walker.ParentState = Start.Result->State;
  };

  // The states seen, for the impatient host's second ending and the count;
  // emptied now and then so that a long run keeps its memory bounded (a
  // state seen again after that is ended impatiently once more).
  constexpr std::size_t kSeenKept = 4'000'000;
  std::unordered_set<uint64_t> Seen;
  uint64_t SeenBefore = 0;
  std::vector<std::unordered_set<std::string>> Pairs(static_cast<std::size_t>(Options.Depth));
  std::vector<tWalker> Walkers(std::max<std::size_t>(1, Options.Batch));
  for (tWalker& Walker : Walkers) Begin(Walker);

  while (Report.Sequences < Options.Samples) {
    std::vector<std::vector<tEvent>> Sequences;
    for (const tWalker& Walker : Walkers) Sequences.push_back(Walker.Sequence);
    const std::vector<tRunResult> Results = Runner.Run(Flow, Sequences);
    std::vector<std::vector<tEvent>> Impatient;
    for (std::size_t I = 0; I < Walkers.size(); ++I) {
      tWalker& Walker = Walkers[I];
      const tRunResult& Result = Results[I];
      ++Report.Sequences;
      Report.DepthReached = std::max(Report.DepthReached, Walker.Extra);
      Report.LongestSequence = std::max(Report.LongestSequence, Result.Delivered.size());
      RecordFindings(Report, Result, KindsOf(Result));
      Pairs[static_cast<std::size_t>(Walker.Extra - 1)].insert(Walker.ParentState + "|" +
                                                               KindAndRole(Walker.Sequence.back()));
      if (Seen.size() >= kSeenKept) {
        SeenBefore += Seen.size();
        Seen.clear();
      }
      if (Seen.insert(Result.Hash).second && !Result.EndedInSequence)
        Impatient.push_back(Walker.Sequence);
      if (Result.EndedInSequence || Result.Enabled.empty() || Walker.Extra >= Options.Depth) {
        Begin(Walker);
        continue;
      }
      Walker.Sequence.push_back(Result.Enabled[Pick(Result.Enabled.size())]);
      ++Walker.Extra;
      Walker.ParentState = Result.State;
    }
    if (!Impatient.empty()) {
      Report.ImpatientRuns += Impatient.size();
      for (const tRunResult& Result : Runner.Run(Flow, Impatient, eEnding::Impatient))
        RecordFindings(Report, Result, KindsOf(Result));
    }
    if (Options.Progress && Report.Sequences % (Walkers.size() * 1000) < Walkers.size())
      std::fprintf(stderr, "  %s: %llu sequences, %zu kinds found\n", Flow.Name.c_str(),
                   static_cast<unsigned long long>(Report.Sequences), Report.Findings.size());
  }
  Report.States = SeenBefore + Seen.size();
  for (const auto& Each : Pairs) Report.PairsByDepth.push_back(Each.size());
  return Tally.Finish();
}

}  // namespace explorer
