// The setup manager: one exchange setup text turned into its ordered lists
// of incoming and outgoing node groups, answering which group serves a call
// node or an out node. All sessions with the same plug-in name and
// parameters id share one manager (tATSSetupMNGRHolder). A session keeps
// its group as the setup held it when the call looked it up: a copy
// (GetIncomingParams, GetOutgoingParams) or a share of the groups loaded
// then (FindIncomingGroup, FindOutgoingGroup). A load makes a new set of
// groups and never changes one already made, so a reload changes only
// later lookups.
//
// States: Empty (no text accepted: incoming lookups answer Status 1),
// Loaded (FReady and FLoaded), Stale (FReady, FLoaded cleared by the
// scenario after a plug-in failure: still answered from the last groups).
//
// Runs on the one worker thread (loads and lookups never overlap); takes no
// lock of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setup/dial_mask.h"
#include "setup/incoming_params.h"
#include "setup/node_list.h"
#include "setup/outgoing_params.h"
#include "setup/setup_text.h"
#include "setup/tone_list.h"

// Status of GetIncomingParams.
enum tIncomingParamsStatus : int32_t {
  ipsFound = 0,          // group found and copied
  ipsNotReady = 1,       // no setup text accepted yet
  ipsNodeNotServed = 2,  // no incoming group holds the node
};

// The node list of a group that catches every node not claimed before it;
// incoming groups behind one are not read.
inline constexpr const char* kAllNodes = "0-2047";

class tATSSetupMNGR {
 public:
  // An incoming group with its key (its Nodes text) and that key parsed once.
  struct tIncomingEntry {
    std::string Key;
    tNodeList Nodes;
    tATSIncomingCallParams Group;
    // The tone lists a call plays, read once: Synthez_Call and Synthez_Free.
    tToneCodes CallTones;
    tToneCodes FreeTones;
  };
  // The same for an outgoing group, with the masks written under numbers
  // past kLiteralMasks, ascending by number.
  struct tOutgoingEntry {
    std::string Key;
    tNodeList Nodes;
    tATSOutgoingCallParams Group;
    std::vector<std::pair<int32_t, std::string>> FarMasks;
    // Group.Masks and FarMasks read as dial masks, in the same order.
    std::vector<tDialMask> DialMasks;
    std::vector<tDialMask> FarDialMasks;
  };

  // Counts such as 2147483647 are answered without making every entry they
  // count. Outgoing groups are made for the sections Outgoing_n the text
  // writes and for the first group it does not write: every unwritten
  // group is a default, and the first ("0-2047") catches every node a later
  // one could, so no more than kLiteralGroups (in fact one) unwritten groups
  // are made. MasksCount is taken literally up to kLiteralMasks: a group's
  // Masks holds its first kLiteralMasks masks; of the keys Masks_k past them
  // only those written are read, an incoming group's following in key order
  // (only their set matters), an outgoing group's in its entry's FarMasks.
  // Lookups answer as for the full counts.
  static constexpr int32_t kLiteralGroups = 1024;
  static constexpr int32_t kLiteralMasks = 64;

  // Replaces the setup text by Lines (tSetupText rules) and parses it
  // (ReadSetup). True, and the manager becomes ready, when the parse
  // succeeds; otherwise false with FReady as it was. An Observer (the
  // operator's tools) is told every line and every key read; it must
  // outlive this text.
  bool LoadFromStrings(const std::vector<std::string>& Lines,
                       tSetupTextObserver* Observer = nullptr);

  // Parses the current setup text into the group lists. Refused (false,
  // nothing changed) unless Common/UpdateProcess is exactly "Off". A negative
  // MasksCount (or memory exhaustion) ends the parse at that group: the
  // groups read before it stay, FLoaded is not set, false.
  bool ReadSetup();

  // Frees every group of both lists.
  void ClearGroups();

  // The node-list test read from the text itself.
  static bool IsNodeInRanges(std::string_view NodesText, int32_t Node) {
    return ::IsNodeInRanges(NodesText, Node);
  }

  // Copies the first incoming group holding Node into Params. Params'
  // IncomingTimeOut becomes 0 first; Status tells why nothing was found.
  bool GetIncomingParams(int32_t Node, tATSIncomingCallParams& Params, int32_t& Status) const;

  // Copies the first outgoing group holding Node into Params with its mask
  // MaskIndex; false when that mask is "DISABLED" (Params filled all the
  // same). A node in no group gets the default group (GroupNumber -1; the
  // timings Params had stay) and true.
  bool GetOutgoingParams(int32_t Node, tATSOutgoingCallParams& Params, int32_t MaskIndex) const;

  // The lookups of a call, without copying: the group found is shared with
  // the set of groups loaded now, which lives as long as someone holds one
  // of its groups.
  // The first incoming group holding Node; null with Status as
  // GetIncomingParams tells it.
  std::shared_ptr<const tIncomingEntry> FindIncomingGroup(int32_t Node, int32_t& Status) const;
  // An outgoing group with the dial mask chosen in it for the call (a view
  // of the group's text, valid while Group is held; none: the call has no
  // group, and so no mask).
  struct tOutgoingChoice {
    std::shared_ptr<const tATSOutgoingCallParams> Group;
    std::optional<std::string_view> Mask;
    const tDialMask* Dial = nullptr;  // Mask as read with the setup; null without one
  };
  // GetOutgoingParams for a call that holds Choice: Choice becomes the
  // group with its mask MaskIndex; a node in no group gets the default
  // group with the timings of the group Choice held.
  bool FindOutgoingGroup(int32_t Node, int32_t MaskIndex, tOutgoingChoice& Choice) const;

  bool Ready() const { return FReady; }
  const tSetupText& SetupText() const { return FSetupText; }
  const std::vector<tIncomingEntry>& IncomingGroups() const { return Groups().Incoming; }
  const std::vector<tOutgoingEntry>& OutgoingGroups() const { return Groups().Outgoing; }

  // The last parse succeeded. Read and cleared by the scenario when the
  // settings plug-in fails, so that its next reply is loaded whatever it
  // says about changes.
  bool FLoaded = false;

 private:
  // The groups of one load: filled while the setup is read, never changed
  // once a lookup has handed one of them out.
  struct tGroups {
    std::vector<tIncomingEntry> Incoming;
    std::vector<tOutgoingEntry> Outgoing;
  };

  bool ReadGroups();
  const tGroups& Groups() const;
  // The outgoing group holding Node and the mask MaskIndex chosen in it;
  // null for a node in no group.
  const tOutgoingEntry* FindOutgoing(int32_t Node, int32_t MaskIndex, std::string_view& Mask,
                                     const tDialMask*& Dial) const;

  bool FReady = false;
  tSetupText FSetupText;
  std::shared_ptr<tGroups> FGroups;  // null: none
};
