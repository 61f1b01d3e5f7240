/*
 * Copies a group's settings while narrowing its mask list to one entry.
 */
#include "setup/outgoing_params.h"

// With three masks in Group, MaskIndex 3 takes Masks[2], while 0 or 4 takes the plain mask.
void tATSOutgoingCallParams::CopyFrom(const tATSOutgoingCallParams& Group, int32_t MaskIndex) {
  // Select first: Group may be this very object.
  std::string Mask = MaskIndex >= 1 && static_cast<std::size_t>(MaskIndex) <= Group.Masks.size()
                         ? Group.Masks[static_cast<std::size_t>(MaskIndex) - 1]
                         : std::string(kPlainDialMask);
  GroupNumber = Group.GroupNumber;
  Name = Group.Name;
  Nodes = Group.Nodes;
  AlertTimeOut = Group.AlertTimeOut;
  DialDelayTimeOut = Group.DialDelayTimeOut;
  UniDeleayTimeOut = Group.UniDeleayTimeOut;
  Masks.assign(1, std::move(Mask));
}
