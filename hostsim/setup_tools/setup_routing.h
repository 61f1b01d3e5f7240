// What the module does with one call through a loaded setup manager, by the
// module's own lookups and mask routines: the incoming group, the current
// number and its completeness, the outgoing group with its selected dial
// mask, the corrected number and calling-number index, the authorization
// the tariff request carries, and how the call goes on or ends. Also the
// directions a call can take (one out node for each outgoing group it can
// reach, and one for the default group) and the node ranges over which the
// answers of the lookups stay the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup/setup_mngr.h"

namespace setup_tools {

struct tCall {
  int32_t InNode = 0;
  std::string Number;  // the received number, 1251
  std::string AON;     // the caller's number, 1251
  int32_t AONIndex = -1;
  int32_t OutNode = 0;
};

enum class tCallOutcome {
  Dialled,  // ChanDial on the out node
  Bridged,  // ChanBridge of the two nodes (UseBridge)
  Ended,    // the module ends the call with Cause
};

struct tRoutedCall {
  tCall Call;
  int32_t InStatus = ipsFound;  // GetIncomingParams' Status
  tATSIncomingCallParams In;    // the session's copy; valid when InStatus is ipsFound
  std::string Current;          // Prefix + the received number
  bool Complete = false;
  bool OutLooked = false;      // the out node was looked up (the call got that far)
  tATSOutgoingCallParams Out;  // with the one selected mask
  bool Allowed = true;         // the selected mask is not DISABLED
  int32_t AuthorizeKind = 0;   // TarAuthorize kind: 1 by number, 6 by account
  std::string Pin;             // the PIN or account as the request holds it
  int32_t PinSource = 0;       // tPinSource
  std::string Dialled;         // the number to dial (Dialled/Bridged)
  int32_t AONIndex = -1;       // the index after the correction
  std::string Info;            // the correction's diagnostic
  tCallOutcome Outcome = tCallOutcome::Ended;
  int32_t Cause = 0;  // when Ended
};

// Routes Call through Manager as the module would. The tariff session is
// taken to report no A-number (the PIN then is the caller's number) and the
// entrance recoding to leave the current number as it is.
tRoutedCall RouteCall(const tATSSetupMNGR& Manager, const tCall& Call);

// "21 call rejected": the cause and its name.
std::string CauseText(int32_t Cause);
// Why the call ends, in the operator's terms (UTF-8); empty unless Ended.
std::string EndReason(const tRoutedCall& Routed);

// One way out: an out node that reaches an outgoing group (GroupNumber -1:
// the default group of the out nodes no group holds), or none when every
// node the group holds belongs to an earlier group.
struct tDirection {
  int32_t GroupNumber;
  std::optional<int32_t> OutNode;
};
// Every outgoing group in list order, then the default group.
std::vector<tDirection> Directions(const tATSSetupMNGR& Manager);

// The first node of every range of nodes over which both lists' lookups
// answer alike, ascending from 0 (negative nodes are no exchange's).
// Node lists of Managers together.
std::vector<int32_t> IncomingBreaks(const std::vector<const tATSSetupMNGR*>& Managers);
std::vector<int32_t> OutgoingBreaks(const std::vector<const tATSSetupMNGR*>& Managers);

// "1-5, 9": a sorted list of nodes written as ranges.
std::string NodesShown(const std::vector<std::pair<int32_t, int32_t>>& Ranges);

// The group number the lookup answers for Node: incoming 0 when the node is
// not served, outgoing -1 for the default group.
int32_t IncomingGroupOf(const tATSSetupMNGR& Manager, int32_t Node);
int32_t OutgoingGroupOf(const tATSSetupMNGR& Manager, int32_t Node);

}  // namespace setup_tools
