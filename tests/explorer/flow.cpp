#include "tests/explorer/flow.h"

namespace explorer {

namespace {

// One incoming group that takes every number as complete, one outgoing
// group with an alert timer; the number leaves as received.
const char* const kDialSetup =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nNodes=0-99\r\nName=Trunks\r\nIgnoreMask=1\r\nSynthez_Call=3\r\n"
    "Synthez_Free=2\r\n"
    "[Outgoing_1]\r\nNodes=100-199\r\nName=Lines\r\nAlertTimeOut=5000\r\n";

// Digits are collected until the number reads 1055; the host bridges the
// legs; the number is sent half a second after the service exists.
const char* const kBridgeSetup =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nNodes=0-99\r\nName=Bridged\r\nMasksCount=1\r\nMasks_1=1055\r\n"
    "IncomingTimeOut=2000\r\nUseBridge=1\r\nAuthor_type=1\r\nAuthor_param=4950000000\r\n"
    "[Outgoing_1]\r\nNodes=100-199\r\nName=Delayed\r\nDialDelayTimeOut=500\r\n";

// The outgoing group forbids the calls of incoming group 1; authorization
// by account.
const char* const kForbiddenSetup =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nNodes=0-99\r\nName=Accounts\r\nIgnoreMask=1\r\nAuthor_type=2\r\n"
    "Author_param=ACC-17\r\n"
    "[Outgoing_1]\r\nNodes=100-199\r\nName=Closed\r\nMasksCount=1\r\nMasks_1=DISABLED\r\n";

// No incoming group serves the call node.
const char* const kUnservedSetup =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nNodes=10-20\r\nName=Others\r\n"
    "[Outgoing_1]\r\nNodes=100-199\r\n";

// The setups a settings plug-in may push instead: the same outgoing groups
// (sessions played side by side share the loaded setup, so the group a
// seized node finds must not depend on which text came last) and another
// incoming group.
//
// Dial and redirect: the number is collected for five seconds until it
// reads 1055.
const char* const kDialChanged =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nNodes=0-99\r\nName=Collect\r\nMasksCount=1\r\nMasks_1=1055\r\n"
    "IncomingTimeOut=5000\r\n"
    "[Outgoing_1]\r\nNodes=100-199\r\nName=Lines\r\nAlertTimeOut=5000\r\n";
// Bridge: every number complete, no time for digits.
const char* const kBridgeChanged =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nNodes=0-99\r\nName=Bridged\r\nIgnoreMask=1\r\nUseBridge=1\r\n"
    "Author_type=1\r\nAuthor_param=4950000000\r\n"
    "[Outgoing_1]\r\nNodes=100-199\r\nName=Delayed\r\nDialDelayTimeOut=500\r\n";
// Forbidden: authorization by the calling number.
const char* const kForbiddenChanged =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nNodes=0-99\r\nName=Numbers\r\nIgnoreMask=1\r\n"
    "[Outgoing_1]\r\nNodes=100-199\r\nName=Closed\r\nMasksCount=1\r\nMasks_1=DISABLED\r\n";
// Unserved: the call node is served after all.
const char* const kUnservedChanged =
    "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n"
    "[Incoming_1]\r\nNodes=0-99\r\nName=Served\r\nIgnoreMask=1\r\n"
    "[Outgoing_1]\r\nNodes=100-199\r\n";

std::string OpenText(const std::string& ParamsID) {
  return std::string("DBIndex=0\r\nPluginName=") + kPluginName + "\r\nParamsID=" + ParamsID;
}

// From the recoded number on, a dialled call goes the same way whether it
// arrived on the call node or was handed over.
const char* const kDialTail =
    "reply TarGetEntranceEntry ok; makecall ok; ready out; reply TarCreateMTRService ok; "
    "dialing out; free out; answer out; reply TarStartService ok; connected call out; "
    "timer periodic 1000; reply TarFixService ok; offline call; reply TarCloseService ok; "
    "reply TarCloseSession ok";

}  // namespace

const std::vector<tFlow>& TransitFlows() {
  static const std::vector<tFlow> Flows = {
      {"dial", "Transit ATS Scenario", OpenText("ExplorerDial"), kDialSetup, kDialChanged,
       std::string("calling number; incoming call; plugin setup; reply TarOpenSession ok; "
                   "reply TarAuthorize ok; ") +
           kDialTail,
       false},
      {"bridge", "Transit ATS Scenario", OpenText("ExplorerBridge"), kBridgeSetup, kBridgeChanged,
       "calling number; incoming call; plugin setup; digit; reply TarOpenSession ok; "
       "reply TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; ready out; "
       "reply TarCreateMTRService ok; timer oneshot 500; dialing out; answer out; "
       "reply TarStartService ok; bridged call out; timer periodic 1000; "
       "reply TarFixService ok; offline out; reply TarCloseService ok; "
       "reply TarCloseSession ok",
       false},
      {"redirect", "Transit ATS Scenario", OpenText("ExplorerDial"), kDialSetup, kDialChanged,
       std::string("redirect 0; batch; plugin setup; reply TarAuthorize ok; ") + kDialTail, true},
      {"forbidden", "Transit ATS Scenario", OpenText("ExplorerForbidden"), kForbiddenSetup,
       kForbiddenChanged,
       "calling number; incoming call; plugin setup; reply TarOpenSession ok; "
       "reply TarAuthorize ok; reply TarGetEntranceEntry ok; makecall ok; "
       "reply TarCloseSession ok",
       false},
      {"unserved", "Transit ATS Scenario", OpenText("ExplorerUnserved"), kUnservedSetup,
       kUnservedChanged, "calling number; incoming call; plugin setup", false},
  };
  return Flows;
}

const tFlow& StandInFlow() {
  static const tFlow Flow = {"standin",
                             "Explorer Stand-in",
                             "",
                             "",
                             "",
                             "incoming call; reply TarOpenSession ok; makecall ok; offline call; "
                             "reply TarCloseSession ok",
                             false};
  return Flow;
}

const tFlow* FindFlow(const std::string& Name) {
  for (const tFlow& Flow : TransitFlows())
    if (Flow.Name == Name) return &Flow;
  if (StandInFlow().Name == Name) return &StandInFlow();
  return nullptr;
}

}  // namespace explorer
