// One outgoing node group of the exchange setup, or a session's copy of one:
// the out nodes it holds, its timings, and the dial masks that turn the
// received number into the number sent out (mask k serves the calls that
// arrived through incoming group k). A session's copy holds exactly one
// mask, the one selected for its call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The dial mask that sends the number as received; also the mask of every
// incoming group an outgoing group has no mask for.
inline constexpr const char* kPlainDialMask = "[1](1-)";
// A dial mask that forbids the calls of its incoming group to leave through
// the outgoing group.
inline constexpr const char* kDisabledDialMask = "DISABLED";

class tATSOutgoingCallParams {
 public:
  int32_t GroupNumber = 0;         // n of the section Outgoing_n; -1 for the default group
  std::vector<std::string> Masks;  // dial masks, in key order
  std::string Nodes;               // node list text
  std::string Name;
  int32_t AlertTimeOut = 0;       // milliseconds of waiting for the answer; <= 0: no alert timer
  int32_t DialDelayTimeOut = 0;   // milliseconds between service creation and dialling
  bool UniDeleayTimeOut = false;  // the delay is drawn uniformly from 0 to DialDelayTimeOut - 1

  // Copies the group with one selected mask: the group's mask number
  // MaskIndex (counted from 1) when it has one, else kPlainDialMask.
  void CopyFrom(const tATSOutgoingCallParams& Group, int32_t MaskIndex);
};
