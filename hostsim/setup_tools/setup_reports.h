// The operator's questions about setup files, answered from the module's
// own setup manager (tSetupInspection) and its routing (RouteCall):
//
//   check: the groups with the values in force and where each came from,
//          then the findings: what would misroute or drop calls (overlapping
//          node ranges, values that fell back to a default, a UTF-8 text,
//          masks the module cannot apply, groups never read or reached),
//          errors (a text the module refuses or that serves no call), and
//          notes (DISABLED masks);
//   route: what the module does with a call: its incoming group, the
//          current number and its completeness, the authorization, and
//          through one out node or every outgoing group the number to dial,
//          the calling-number index and the outcome; or a batch of calls,
//          one line each;
//   diff:  what a reload from one text to another changes: whether the
//          module takes the new text, nodes that move to another group,
//          group values that change, and calls whose outcome changes.
//
// Reports are UTF-8 text; the setup's own texts are converted from 1251.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostsim/setup_tools/setup_inspection.h"
#include "hostsim/setup_tools/setup_routing.h"

namespace setup_tools {

// Exit statuses of the setup commands, as a linter's.
enum tSetupExit : int {
  seOK = 0,         // check: no finding; route: every call dialled; diff: routing unchanged
  seFindings = 1,   // check: findings; route: the module ends a call; diff: routing changes
  seNoCall = 2,     // check: the module refuses the text or serves no call from it
  seToolError = 3,  // the tool could not run: unreadable file, bad arguments
};

struct tCheckOptions {
  bool Strict = false;  // findings count as errors: status 2
  bool Quiet = false;   // only "FILE:LINE: kind: text" for errors and findings
};

// The check report of a loaded setup; returns its exit status.
int WriteSetupCheck(const tSetupInspection& Setup, const tCheckOptions& Options,
                    std::string& Report);

// A call to route; without an out node, every direction is tried.
struct tRouteQuery {
  tCall Call;
  bool AnyOutNode = false;
  int32_t Line = 0;  // line of a batch file
};

// The route of one call, through its out node or every direction: seOK when
// the number is dialled (through at least one direction), else seFindings.
int WriteSetupRoute(const tSetupInspection& Setup, const tRouteQuery& Query, std::string& Report);

// A batch file: a header line naming the columns in-node, number, aon,
// aon-index and out-node (the first two required), then one call a line.
// False with Error (naming the file and line) when it cannot be read.
bool ReadRouteBatch(const std::string& Path, std::vector<tRouteQuery>& Calls, std::string& Error);
// The header line of the batch report.
extern const char* const kBatchReportHeader;
// One report line (CSV, without the line end) of a routed call.
std::string BatchLine(const tRoutedCall& Routed);
// Every call of a batch, one line each (a call without an out node one
// line for every direction): seOK when every call is dialled, else
// seFindings.
int WriteSetupBatch(const tSetupInspection& Setup, const std::vector<tRouteQuery>& Calls,
                    std::string& Report);

// What a reload from Old to New changes; Batch replaces the calls drawn from
// the masks of both texts. seOK when routing is unchanged, else seFindings.
int WriteSetupDiff(const tSetupInspection& Old, const tSetupInspection& New,
                   const std::vector<tRouteQuery>* Batch, std::string& Report);

}  // namespace setup_tools
