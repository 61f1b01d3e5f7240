// A call scenario as the simulator plays it: the host's configuration
// (settings plug-in, tariffing subsystem, session parameters) and the
// calls with their events, timings and expectations. Read from a TOML file
// by scenario_file.h; every time is in milliseconds of virtual time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// How the host answers one kind of request.
enum class tAnswerMode {
  Pending,    // accepted (result 2); the reply follows as a message
  Immediate,  // answered in the request record (result 0)
  Refuse,     // not accepted (result 1, the configured error as detail)
};

// The tariffing subsystem's answer to one request kind.
struct tTariffAnswer {
  tAnswerMode Mode = tAnswerMode::Pending;
  int64_t DelayMs = 20;                // until the reply message
  int32_t ProcTime = 15;               // reported processing time
  bool Fail = false;                   // failure flag of the reply
  int32_t Error = 0;                   // error code of a failed reply or refusal
  int32_t Granted = 3600;              // seconds granted (create, start, fix)
  int32_t FixPeriod = 60;              // seconds (create)
  std::optional<int64_t> TermAfterMs;  // termination time from now; default: the granted seconds
  int64_t Price = 0;                   // ten-thousandths of the currency per billed second (close)
  int32_t Currency = 643;              // (close)
  std::string NumberA;                 // A-number (open session)
  int32_t SessionData = 0;             // tariff session data (open session)
  std::string EntrancePrefix, OutPrefix, TariffPrefix;  // entrance recoding
};

// Request kinds the scenario configures, by their names in the file.
inline constexpr const char* kTariffKinds[] = {
    "open_session",  "authorize",   "entrance",      "create_service",
    "start_service", "fix_service", "close_service", "close_session",
};
using tTariffConfig = std::map<std::string, tTariffAnswer>;

// One parameter set of the settings plug-in.
struct tSettingsSet {
  std::string Text;    // the setup text in code page 1251
  std::string Error;   // "" serves Text; "sql" a database failure; "none" no parameters
  std::string Source;  // file it came from, for messages
};

// A change of a set while calls run: from At on the plug-in serves Set.
struct tSettingsChange {
  int64_t At = 0;
  std::string Id;
  tSettingsSet Set;
};

struct tSettingsConfig {
  std::string Plugin = "ScnSettingsManager";
  int64_t DelayMs = 10;
  std::map<std::string, tSettingsSet> Sets;  // by parameters id
  std::vector<tSettingsChange> Changes;
};

// A session parameter value: an integer or a text (code page 1251).
struct tParamValue {
  bool IsText = false;
  int32_t Integer = 0;
  std::string Text;
};
using tParams = std::map<int32_t, tParamValue>;

// A host message scripted at a time after the call's start.
struct tScriptedEvent {
  int64_t At = 0;
  std::string Kind;           // offline, error, busy, free, answer, holded, dialing,
                              // ready, connected, bridged, digit, close, info, shutdown
  std::string Node = "call";  // "call", "out" or a node number
  std::string Other = "out";  // second node of connected and bridged
  int32_t Value = 0;          // cause, error code or digit value
  int32_t DigitKind = 1;      // digit: 1 = code through the digit table
  int SourceLine = 0;
};

// A message of the batch handed over with a redirected call.
struct tBatchItem {
  uint32_t Code = 0;
  int32_t ContextA = 0, ContextB = 0;
  std::vector<uint8_t> Record;  // with its size word; empty: none
};

struct tRedirect {
  std::vector<std::pair<std::string, std::string>> Variables;  // dotted name, value (1251)
  int64_t TarSessionId = -1;
  int32_t TarSessionData = 0;
  int32_t RedirectId = -1;
  int32_t SrcService = 1, SrcScenario = 2, RecService = 3, RecScenario = 4;
  bool BatchNever = false;  // the host never answers the batch request
  std::vector<tBatchItem> Batch;
  bool RefuseResult = false;  // SendRedirectResult is not accepted
};

// What the host does when the session asks for an outgoing channel.
enum class tMakeCall { Seized, Busy, NoLines, Error, Refused };

// A command the expectations name: the host must (or must never) have seen
// it with these fields, compared with the values the trace prints.
struct tCommandPattern {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Fields;  // key, value (UTF-8, unquoted)
  std::string Text;                                         // as written in the file
};

struct tExpect {
  std::optional<int32_t> ReleaseCause;
  std::optional<int32_t> BilledSeconds;
  std::optional<int32_t> ConversationSeconds;
  std::optional<int32_t> FixRequests;
  std::optional<std::string> FinalState;  // display text (UTF-8), or "closed"
  std::optional<bool> Closed;             // the session finished by itself
  std::vector<tCommandPattern> Commands;  // in this order
  std::vector<tCommandPattern> Absent;    // never sent
  std::vector<std::string> Log;           // substrings of log lines (UTF-8)
  int SourceLine = 0;
};

struct tCall {
  std::string Name;
  int SourceLine = 0;
  int32_t SessionACT = 0;
  int64_t At = 0;
  std::string OpenText;  // open parameters; empty: the host configuration's
  bool HasOpenText = false;
  int32_t Node = 1;
  std::string Number, Aon, Root;                        // code page 1251
  std::vector<std::pair<int64_t, std::string>> Digits;  // at, digit character
  std::optional<tRedirect> Redirect;
  tParams Params;
  tTariffConfig Tariff;
  // The outgoing leg.
  std::optional<int32_t> OutNode;  // none: the host picks one by the setup
  tMakeCall MakeCall = tMakeCall::Seized;
  int32_t MakeCallError = 0;
  int64_t SeizeDelay = 50, ReadyDelay = 50, DialingDelay = 100, ConnectDelay = 10;
  std::optional<int64_t> Ring;    // out line reports free, after the dial
  std::optional<int64_t> Answer;  // out node answers, after the dial
  std::optional<int64_t> BusyAfter;
  int32_t BusyCause = 17;
  std::optional<int64_t> Talk;     // conversation, then the hang-up
  std::string HangUp = "caller";   // or "callee"
  std::optional<int64_t> Abandon;  // the caller hangs up, after the start
  std::vector<tScriptedEvent> Events;
  tExpect Expect;
};

struct tScenario {
  std::string File;
  std::string Title;
  std::string Module;  // empty: the command line's
  std::string ScenarioName = "Transit ATS Scenario";
  std::string OpenText;  // open parameters of every call
  bool HasOpenText = false;
  double StartDateTime = 0;  // days since 1899-12-30
  int64_t HorizonMs = 3600000;
  tParams Params;
  tSettingsConfig Settings;
  tTariffConfig Tariff;
  std::vector<tCall> Calls;
};

}  // namespace hostsim
