// The operator's two questions about a setup file, answered from the
// module's own setup manager (tSetupInspection):
//
//   check: the groups with the values in force and where each came from,
//          defaults, malformed values, DISABLED masks, groups and keys that
//          are never read or never reached, and a refusal;
//   route: what the module does with one call: its incoming group, the
//          current number and its completeness, the outgoing group and dial
//          mask, the number to dial and the calling-number index after it.
//
// Reports are UTF-8 text; the setup's own texts are converted from 1251.
#pragma once

#include <cstdint>
#include <string>

#include "hostsim/setup_tools/setup_inspection.h"

namespace setup_tools {

// Exit statuses of the setup commands.
enum tSetupExit : int {
  seOK = 0,           // check: accepted; route: the number is dialled
  seNotAccepted = 1,  // check: refused or failed; route: the module ends the call
  seError = 2,        // unreadable file, bad arguments, a node no group serves
};

// The check report of a loaded setup; returns seOK or seNotAccepted.
int WriteSetupCheck(const tSetupInspection& Setup, std::string& Report);

struct tRouteQuery {
  int32_t InNode = 0;
  std::string Number;  // the received number, 1251
  std::string AON;     // the caller's number, 1251
  int32_t AONIndex = -1;
  int32_t OutNode = 0;
};

// The route of one call. seOK or seNotAccepted with the answer in Report;
// seError with Error (naming the file) and Report left empty.
int WriteSetupRoute(const tSetupInspection& Setup, const tRouteQuery& Query, std::string& Report,
                    std::string& Error);

}  // namespace setup_tools
