// The group lookups done the plain way: every call walks the groups and
// reads each group's node-list text anew (IsNodeInRanges). The yardstick
// for the manager's parsed node lists, in the tests and the benchmark. Masks
// written past tATSSetupMNGR::kLiteralMasks are not looked at: the setups
// compared stay below that count.
#pragma once

#include <cstdint>

#include "platform/codepage.h"
#include "setup/setup_mngr.h"

inline bool LiteralGetIncomingParams(const tATSSetupMNGR& Manager, int32_t Node,
                                     tATSIncomingCallParams& Params, int32_t& Status) {
  Params.IncomingTimeOut = 0;
  Status = ipsFound;
  if (!Manager.Ready()) {
    Status = ipsNotReady;
    return false;
  }
  for (const auto& Entry : Manager.IncomingGroups()) {
    if (!tATSSetupMNGR::IsNodeInRanges(Entry.Key, Node)) continue;
    Params.CopyFrom(Entry.Group);
    return true;
  }
  Status = ipsNodeNotServed;
  return false;
}

inline bool LiteralGetOutgoingParams(const tATSSetupMNGR& Manager, int32_t Node,
                                     tATSOutgoingCallParams& Params, int32_t MaskIndex) {
  for (const auto& Entry : Manager.OutgoingGroups()) {
    if (!tATSSetupMNGR::IsNodeInRanges(Entry.Key, Node)) continue;
    Params.CopyFrom(Entry.Group, MaskIndex);
    return Params.Masks.front() != kDisabledDialMask;
  }
  Params.Masks.assign(1, kPlainDialMask);
  Params.GroupNumber = -1;
  Params.Nodes = kAllNodes;
  Params.Name = "Общая неопределенная группа каналов"_cp1251;
  return true;
}
