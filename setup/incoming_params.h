// One incoming node group of the exchange setup, or a session's copy of one:
// the nodes whose calls it takes, how to tell that a received number is
// complete, the prefix and tone lists for the caller, and how the call is
// authorised. A session copies its group at lookup time, so a reload of the
// setup never changes a call already under way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class tATSIncomingCallParams {
 public:
  int32_t GroupNumber = 0;         // n of the section Incoming_n
  std::string Nodes;               // node list text
  std::string Name;                // shown in the log
  std::string Prefix;              // put in front of the received number
  int32_t IncomingTimeOut = 0;     // milliseconds to wait for further digits; <= 0: none
  bool IgnoreMask = false;         // every number counts as complete
  bool UseBridge = false;          // send the number with a bridge of the two channels
  std::vector<std::string> Masks;  // number-plan masks, in key order
  std::string SynthezBuzy;
  std::string SynthezCall;  // played to the caller once the group is found
  std::string SynthezDial;
  std::string SynthezFree;  // played when the out line reports free
  std::string SynthezNoRoot;
  uint8_t AuthorType = 0;   // 0 by the caller's number, 1 by number, 2 by account
  std::string AuthorParam;  // the number or account for AuthorType 1 and 2

  // Copies every field, the mask list element by element.
  void CopyFrom(const tATSIncomingCallParams& Group);

  // Whether the digits received so far form a complete number: always when
  // IgnoreMask is set; otherwise when Number (non-empty) fits one of the
  // number-plan masks (IsNumberCompleteByMasks).
  bool IsNumberComplete(std::string_view Number) const;
};
