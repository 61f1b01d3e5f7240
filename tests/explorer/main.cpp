// transit_explorer: plays every order of host events, up to a depth, from
// every prefix of the transit flows, and reports what the call-safety
// checks found, each kind with the shortest sequence that shows it (ready
// to be kept as a regression case in explorer_test.cpp).
//
//   transit_explorer [--flow NAME] [--depth N] [--batch N] [--max-sequences N]
//                    [--module NAME] [--prefixes FIRST-LAST] [--progress] [--strict]
//                    [--samples N [--seed S]]   (random walks of up to --depth events
//                                                instead of every sequence)
//   transit_explorer --replay FLOW "event; event; ..." [--end patient|impatient]
//                    (prints the commands; --end adds the host's ending)
//
// Exit status: 0 when every violation found is explained (explained.cpp),
// or when --strict is not given; 1 when one is not explained under
// --strict; 77 when the module carries no transit scenario.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/explorer/catalogue.h"
#include "tests/explorer/explained.h"
#include "tests/explorer/explorer.h"

namespace {

using namespace explorer;

// Returned only when the module lacks the scenario, so a caller can tell a skipped run from a
// pass, from unexplained violations (1) and from a failure (2).
constexpr int kSkipped = 77;

// An empty Flows is filled with all transit flows after parsing. A ReplayFlow that is not empty
// switches the program from searching to replaying.
struct tArguments {
  std::vector<std::string> Flows;
  tExploreOptions Options;
  std::string Module = "transit_explorer_module";
  std::string ReplayFlow;
  std::string ReplaySequence;
  bool Strict = false;
  eEnding ReplayEnding = eEnding::None;
};

// Does not return, which callers rely on: they use a looked-up flow or a parsed sequence right
// after the check without another branch.
[[noreturn]] void Usage(const char* Problem) {
  std::fprintf(stderr, "transit_explorer: %s\n", Problem);
  std::fprintf(
      stderr,
      "usage: transit_explorer [--flow NAME] [--depth N] [--batch N] "
      "[--max-sequences N] [--module NAME] [--prefixes FIRST-LAST] [--progress] [--strict]\n"
      "       [--samples N [--seed S]]\n"
      "       transit_explorer --replay FLOW \"event; event; ...\" "
      "[--end patient|impatient]\n");
  std::exit(2);
}

// Reads the options from left to right; a repeated single-valued option keeps its last value,
// while --flow adds one more flow each time.
tArguments Parse(int Count, char** Values) {
  tArguments Arguments;
  for (int I = 1; I < Count; ++I) {
    const std::string Name = Values[I];
    // Moves the loop's own index forward, so the value is not read again as an option. Whatever
    // follows is taken, even if it begins with dashes.
    const auto Value = [&]() -> std::string {
      if (I + 1 >= Count) Usage(("missing value after " + Name).c_str());
      return Values[++I];
    };
    // Text left over after the digits, as in "12x", is refused, and so is a negative number, which
    // the casts to unsigned types below would turn into a huge one.
    const auto Number = [&]() {
      const std::string Text = Value();
      char* End = nullptr;
      const long long N = std::strtoll(Text.c_str(), &End, 10);
      if (!End || *End || N < 0) Usage(("not a number: " + Text).c_str());
      return N;
    };
    if (Name == "--flow")
      Arguments.Flows.push_back(Value());
    else if (Name == "--depth")
      Arguments.Options.Depth = static_cast<int>(Number());
    else if (Name == "--batch")
      Arguments.Options.Batch = static_cast<std::size_t>(Number());
    else if (Name == "--max-sequences")
      Arguments.Options.MaxSequences = static_cast<uint64_t>(Number());
    else if (Name == "--samples")
      Arguments.Options.Samples = static_cast<uint64_t>(Number());
    else if (Name == "--seed")
      Arguments.Options.Seed = static_cast<uint64_t>(Number());
    else if (Name == "--module")
      Arguments.Module = Value();
    else if (Name == "--prefixes") {
      // FIRST-LAST: the lengths of the walk prefixes to explore from.
      const std::string Range = Value();
      // "2-5" gives the prefixes 2 to 5; a single "3" has no dash and gives 3 for both ends.
      const std::size_t Dash = Range.find('-');
      char* End = nullptr;
      Arguments.Options.FirstPrefix = std::strtoul(Range.c_str(), &End, 10);
      Arguments.Options.LastPrefix = Dash == std::string::npos
                                         ? Arguments.Options.FirstPrefix
                                         : std::strtoul(Range.c_str() + Dash + 1, &End, 10);
    } else if (Name == "--progress")
      Arguments.Options.Progress = true;
    else if (Name == "--strict")
      Arguments.Strict = true;
    else if (Name == "--end") {
      const std::string How = Value();
      if (How == "patient")
        Arguments.ReplayEnding = eEnding::Patient;
      else if (How == "impatient")
        Arguments.ReplayEnding = eEnding::Impatient;
      else
        Usage(("not an ending: " + How).c_str());
    } else if (Name == "--replay") {
      // Two separate statements fix the order in which the arguments are taken: the flow first,
      // then the sequence.
      Arguments.ReplayFlow = Value();
      Arguments.ReplaySequence = Value();
    } else
      Usage(("unknown option " + Name).c_str());
  }
  // A batch of 0 is raised to 1, so a run always gets at least one sequence.
  if (Arguments.Options.Batch == 0) Arguments.Options.Batch = 1;
  // Done after the loop, so that naming one flow replaces the default set instead of adding to it.
  if (Arguments.Flows.empty())
    for (const tFlow& Flow : TransitFlows()) Arguments.Flows.push_back(Flow.Name);
  return Arguments;
}

// Writes the text as a C++ string literal that can be pasted into a test. Quotes and backslashes
// get a backslash before them; other bytes pass unchanged.
std::string Quoted(const std::string& Text) {
  std::string Result = "\"";
  for (char C : Text) {
    if (C == '"' || C == '\\') Result += '\\';
    Result += C;
  }
  return Result + "\"";
}

// Prints the report; returns the number of violation kinds on neither list.
int Print(const tExploreReport& Report) {
  // Shows how far the normal course was followed; a first number below the second means that the
  // later prefixes were not reached.
  std::printf("flow %s: the module followed %zu of the walk's %zu events\n", Report.Flow.c_str(),
              Report.WalkReached, Report.WalkLength);
  std::printf(
      "  %llu sequences, %llu states, %llu messages, depth reached %d (longest sequence %zu "
      "messages), %.1f s%s\n",
      static_cast<unsigned long long>(Report.Sequences),
      static_cast<unsigned long long>(Report.States),
      static_cast<unsigned long long>(Report.Messages), Report.DepthReached, Report.LongestSequence,
      Report.Seconds, Report.Truncated ? " (stopped at the sequence limit)" : "");
  if (Report.Sampled)
    std::printf(
        "  random walks of up to %zu events from seed %llu (a sample, not every sequence)\n",
        Report.PairsByDepth.size(), static_cast<unsigned long long>(Report.Seed));
  std::printf("  ended by the impatient host too: %llu states\n",
              static_cast<unsigned long long>(Report.ImpatientRuns));
  for (std::size_t D = 0; D < Report.PairsByDepth.size(); ++D)
    std::printf("  depth %zu: %llu (state, event kind, node role) pairs tried\n", D + 1,
                static_cast<unsigned long long>(Report.PairsByDepth[D]));
  if (!Report.Sampled)
    std::printf(
        "  depth 1 from the states of the walk's prefixes: %llu of %llu (state, event) pairs "
        "tried\n",
        static_cast<unsigned long long>(Report.RootPairs - Report.RootPairsMissed.size()),
        static_cast<unsigned long long>(Report.RootPairs));
  // Counts the missed pairs as well as the new kinds, so a gap in the depth 1 search also makes a
  // --strict run fail.
  int Unexplained = 0;
  for (const std::string& Missed : Report.RootPairsMissed) {
    std::printf("  NOT TRIED at depth 1: %s\n", platform::Cp1251ToUtf8(Missed).c_str());
    ++Unexplained;
  }
  for (const auto& [Kind, Finding] : Report.Findings) {
    // Null when the kind is on neither list for this flow. The lookup uses the full kind, suffixes
    // included, so renaming a kind in the checks can turn an explained finding into a NEW one.
    const tExplained* Explained = Explain(Report.Flow, Kind);
    const char* Label = !Explained ? "NEW" : Explained->Accepted ? "ACCEPTED" : "KNOWN FAULT";
    if (!Explained) ++Unexplained;
    std::printf("  %s %s (%llu sequences): %s\n", Label, Kind.c_str(),
                static_cast<unsigned long long>(Finding.Count), Finding.Violation.Detail.c_str());
    if (Explained) std::printf("    why: %s\n", Explained->Why);
    // Random walks do not go through the sequences by length, so a sampled finding is not called
    // the shortest.
    std::printf("    %s (%zu messages): %s\n", Report.Sampled ? "first found" : "shortest",
                Finding.Sequence.size(), SequenceText(Finding.Sequence).c_str());
    // Lists all the kinds seen with this sequence, not just the one being reported, so that the
    // printed case expects the complete result.
    std::string Kinds;
    for (const std::string& Each : Finding.AllKinds)
      Kinds += (Kinds.empty() ? "" : ", ") + Quoted(Each);
    std::printf("    test case: {%s,\n                %s,\n                {%s}},\n",
                Quoted(Report.Flow).c_str(), Quoted(SequenceText(Finding.Sequence)).c_str(),
                Kinds.c_str());
  }
  if (Report.Findings.empty()) std::printf("  no violation\n");
  return Unexplained;
}

// Runs a single sequence and prints everything it gave. The flow and the sequence are checked
// first, so a mistyped argument ends in the usage text before anything is played.
int Replay(tRunner& Runner, const tArguments& Arguments) {
  const tFlow* Flow = FindFlow(Arguments.ReplayFlow);
  if (!Flow) Usage(("no flow named " + Arguments.ReplayFlow).c_str());
  const auto Sequence = ParseSequence(Arguments.ReplaySequence);
  if (!Sequence) Usage("the sequence does not parse");
  // Has to come before Run, whose result supplies the trace printed below.
  Runner.KeepTraces(true);
  // The batch holds one sequence, so the front result is the one for it.
  const tRunResult Result = Runner.Run(*Flow, {*Sequence}, Arguments.ReplayEnding).front();
  std::printf("%s", Result.Trace.c_str());
  std::printf("delivered: %s\n", SequenceText(Result.Delivered).c_str());
  for (const tViolation& Violation : Result.Violations)
    std::printf("violation %s: %s\n", Violation.Kind.c_str(), Violation.Detail.c_str());
  // Any violation gives 1 here, whether explained or not: a replay consults neither the lists nor
  // --strict.
  return Result.Violations.empty() ? 0 : 1;
}

}  // namespace

int main(int Count, char** Values) {
  // Stands outside the try block because bad arguments end the program through Usage and not by an
  // exception.
  const tArguments Arguments = Parse(Count, Values);
  try {
    tRunner Runner(Arguments.Module);
    // A replay takes precedence: the flows and search options given along with it are not used.
    if (!Arguments.ReplayFlow.empty()) return Replay(Runner, Arguments);
    std::size_t Handled = 0;
    for (const tFamily& Family : MessageFamilies())
      if (Family.Shape != eShape::LeftToBase) ++Handled;
    std::printf(
        "catalogue: %zu events from the %zu message codes of the session framework (%zu handled "
        "by the transit scenario, the others left to the framework's base handlers)\n",
        Catalogue().size(), MessageFamilies().size(), Handled);
    int Unexplained = 0;
    for (const std::string& Name : Arguments.Flows) {
      const tFlow* Flow = FindFlow(Name);
      // Names are looked up one at a time, so a wrong second name stops the program after the
      // first flow has been explored and printed.
      if (!Flow) Usage(("no flow named " + Name).c_str());
      // Any sample count above 0 chooses random walks; the default search is used when it is 0.
      // Both give the same kind of report, so the count adds up over flows.
      Unexplained += Print(Arguments.Options.Samples ? SampleWalks(Runner, *Flow, Arguments.Options)
                                                     : Explore(Runner, *Flow, Arguments.Options));
      // Output to a pipe or file is buffered, and a search can be long; flushing shows each flow's
      // report as soon as it is complete.
      std::fflush(stdout);
    }
    if (Unexplained)
      std::printf("%d kind(s) of violation on neither list (tests/explorer/explained.cpp)\n",
                  Unexplained);
    // Without --strict the findings are only printed and the status stays 0.
    return Unexplained && Arguments.Strict ? 1 : 0;
  } catch (const tScenarioMissing& Missing) {
    // Stands before the general handler because the first matching one is taken; a missing
    // scenario is a skip and not a failure.
    std::printf("skipped: %s\n", Missing.what());
    return kSkipped;
  } catch (const std::exception& Failure) {
    std::fprintf(stderr, "transit_explorer: %s\n", Failure.what());
    return 2;
  }
}
