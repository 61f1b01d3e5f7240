// The calls the explorer starts from: how a session is opened, the setup
// text the settings plug-in answers with, and the events of the call as it
// normally goes. Every prefix of that walk is a starting point of the
// search.
#pragma once

#include <string>
#include <vector>

#include "tests/explorer/event.h"

namespace explorer {

// Fixed parts of every call the host model plays.
inline constexpr int32_t kCallNode = 5;
inline constexpr int32_t kOutNode = 150;
inline constexpr int32_t kForeignNode = 300;
inline constexpr const char* kReceivedNumber = "105";
inline constexpr const char* kCallingNumber = "4951112233";
inline constexpr const char* kRouteName = "City";
inline constexpr const char* kPluginName = "ScnSettingsManager";
// The tariff session a handed-over call brings with it.
inline constexpr int64_t kCarriedTariffSession = 0x0F00;

struct tFlow {
  std::string Name;
  std::string Scenario;
  std::string OpenText;
  std::string SetupText;    // the data of the settings plug-in's reply
  std::string ChangedText;  // the same exchange with another incoming group
  std::string Walk;         // the normal course of the call, as a sequence
  // Hand-over events (redirect, message batch) are offered before the call
  // arrives.
  bool OffersHandOver = false;
};

// The transit calls: "dial" (the number dialled on the out node), "bridge"
// (digits collected, dial delay, the host bridges the legs), "redirect" (a
// call handed over with its tariff session and a message batch),
// "forbidden" (authorized by account, the outgoing group forbids the call)
// and "unserved" (no incoming group serves the call node).
const std::vector<tFlow>& TransitFlows();
// A small scenario with known faults that the explorer's own tests use.
const tFlow& StandInFlow();
// Null when no flow has this name.
const tFlow* FindFlow(const std::string& Name);

}  // namespace explorer
