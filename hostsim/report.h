// What a person reads after a play: the trace, the summary table and one
// sequence diagram per call (a self-contained SVG file).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/sim_host.h"

namespace hostsim {

// Virtual time, direction, name, key fields and log lines; runs of timer
// ticks that made the session do nothing are folded into one line.
void PrintTrace(std::FILE* Out, const tScenario& Scenario, const std::vector<tTraceEntry>& Trace);

// What the marks, results and names of the trace mean, on one screen.
void PrintLegend(std::FILE* Out);

// One row per call: nodes, release cause with its Q.850 name, conversation
// and billed seconds, fix requests, final state, and the expectations.
void PrintSummary(std::FILE* Out, const tScenario& Scenario, const std::vector<tCallRun>& Calls);

// Writes <Folder>/<stem of the scenario file>-call<session>.svg for every
// call and returns the paths. Each file is written whole or not at all.
std::vector<std::string> WriteDiagrams(const std::string& Folder, const tScenario& Scenario,
                                       const std::vector<tTraceEntry>& Trace,
                                       const std::vector<tCallRun>& Calls);

// Writes <Folder>/index.html: every diagram of the folder on one page
// (plain HTML, the images beside it; no script).
std::string WriteDiagramIndex(const std::string& Folder);

// The release cause the host saw: the one sent with the call node's
// disconnect, else the one reported to the tariffing on closing.
std::optional<int32_t> ReleaseCause(const tCallRun& Run);
// "cause 16 normal call clearing, talked 10 s, billed 10 s; expectations met".
std::string CallOutcome(const tCallRun& Run);
int32_t ConversationSeconds(const tCallRun& Run);

}  // namespace hostsim
