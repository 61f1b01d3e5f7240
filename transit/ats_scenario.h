// tAutoAtsScenario: the transit exchange scenario, registered as "Transit
// ATS Scenario". One session carries one transit call: it takes the call on
// the incoming node (the call node), fetches the exchange setup from the
// settings plug-in, opens and authorises a tariff session, has the number
// recoded at the entrance, seizes an outgoing node (the out node), creates
// and runs a tariff service, dials or bridges, connects the legs on answer
// and releases everything in a fixed order when either side ends:
//
//   out leg released, psSeanceClosing, tariff service closed, call leg
//   disconnected with FReason and released, tariff session closed, timers
//   killed, Request50003, finished.
//
// The session keeps one state (tAtsState); every real state change kills
// and restarts the state timer, writes a "StateChange" line and publishes
// the session information to the host. A handler that acts in one or two
// states says so in an if on the state; one whose states differ switches
// over every state, so that its table of transitions reads state by state.
//
// Where the code lives: ats_scenario.cpp (identity, construction, Open,
// Dispatch, session information, parameters), states.cpp (states and
// timers), closing.cpp (Terminate, StopCall, Close and the tariff close
// requests), incoming_call.cpp and authorization.cpp (the call up to the
// seizure of the out node), outgoing_leg.cpp (the out node's events),
// tariff_service.cpp (the tariff service), redirect.cpp (calls handed over
// and message batches), log_prefix.cpp (log lines), registration.cpp (the
// unit's start and stop procedures).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/lock.h"
#include "runtime/worker_blocks.h"
#include "session/auto_scenario_session.h"
#include "session/log_line.h"
#include "setup/incoming_params.h"
#include "setup/outgoing_params.h"
#include "setup/setup_mngr.h"
#include "transit/release_causes.h"
#include "transit/session_info.h"
#include "transit/state_msg_queue_item.h"

// States of a transit session (FState); display texts by GetStateName.
enum tAtsState : int32_t {
  psSeanceOpening = 0,
  psWaitCallInfo = 1,
  psWaitSessionOpen = 2,
  psAuthorization = 3,
  psRecoding = 4,
  psBlackListCheck = 5,  // never entered
  psSeizeOutChannel = 6,
  psServiceCreation = 7,
  psNumberSending = 8,
  psWaitAnswer = 9,
  psServiceStart = 10,    // never entered
  psWaitConnection = 11,  // never entered
  psConversation = 12,
  psSeanceClosing = 13,
  psWaitScenarioParams = 14,
  psWaitDialDelay = 15,
};

// Time-outs of the states, in milliseconds.
inline constexpr int32_t kTarReplyTimeOut = 120000;
inline constexpr int32_t kScenarioParamsTimeOut = 3000;
inline constexpr int32_t kSeizeTimeOut = 10000;
inline constexpr int32_t kAnswerConversationTimeOut = 10000;
inline constexpr int32_t kBatchTimeOut = 10000;
inline constexpr int32_t kTickMs = 1000;

// Host detail codes of a refused make call that the scenario tells apart.
inline constexpr int32_t kMakeCallChannelBusy = 0x4000033;
inline constexpr int32_t kMakeCallNoFreeLine = 0x4000012;

class tAutoAtsScenario : public tAutoScenarioSession {
 public:
  // Scenario identity (ats_scenario.cpp).
  static std::string GetScenarioName() { return "Transit ATS Scenario"; }
  // "DBIndex=0", "PluginName=ScnSettingsManager", "ParamsID=TransitDef",
  // each line ended by CR LF.
  static std::string GetScenarioDefaults();
  static std::string GetScenarioDebugData() { return {}; }

  // Where the bytes of a session object go, by part (the memory figures
  // print it; the parts add up to the object's size).
  struct tMemoryPart {
    const char* Name;
    std::size_t Bytes;
  };
  static std::vector<tMemoryPart> MemoryParts();

  // Keeps "PluginName" and "ParamsID" and takes the shared setup manager of
  // that pair from the process-wide holder (ats_scenario.cpp).
  tAutoAtsScenario(tAutoSessionsList* Owner, int32_t SessionACT, const char* InitText,
                   tHostCallback Callback);
  ~tAutoAtsScenario() override;

  // ---- Operations added, in slot order ----
  // 1. Enters a state without starting a state timer (states.cpp).
  virtual void ChangeState(int32_t NewState);
  // 2. Called after every state change; nothing here.
  virtual void StateChanged(int32_t State);
  // 3. The display text of a state; empty for any other value.
  virtual std::string_view GetStateName(int32_t State) const;
  // 4. The authorization text published as "PIN" (authorization.cpp).
  virtual std::string GetPIN();
  // 5. Forces the change notification for NewState; nothing calls it.
  virtual void ReenterState(int32_t NewState);
  // 6. Enters a state (if it differs) and restarts its timer; 0 stops it.
  virtual void SetState(int32_t NewState, int32_t TimeOutMs);
  // 7. Restarts the alert timer in psWaitAnswer.
  virtual void StartAlertTimer();
  // 8. FCurNumber, FOutNumber and FTarifNumber := Number.
  virtual void SetNumber(std::string_view Number);
  // 9. Sends TarOpenSession (authorization.cpp).
  virtual int32_t OpenTariffSession(int32_t* ErrorCode);
  // 10. Offers one pending digit to the current state; this class takes
  // none: rcError with ecNotAccepted.
  virtual int32_t ReplayDigit(char Digit, int32_t Node, int32_t* ErrorCode);
  // 11. Seizes an out node for FOutNumber (outgoing_leg.cpp).
  virtual int32_t MakeCallForDial(int32_t* ErrorCode);
  // 12. Releases the out leg and starts closing (closing.cpp).
  virtual void StopCall();
  // 13. FReason := Cause; StopCall.
  virtual void Terminate(int32_t Cause);

  // ---- Base operations overridden ----
  int32_t Open(int32_t* ErrorCode) override;
  int32_t Dispatch(uint32_t& MsgCode, void* MsgData, int32_t ContextA, int32_t ContextB,
                   int32_t* ErrorCode) override;
  int32_t GetSessionInfo(char* Buffer, uint32_t* BufferSize, int32_t* ErrorCode) override;
  // Answers parameters 7, 8, 9, 15, 16 and 28 itself; asks the host for
  // the others.
  int32_t GetParam(int32_t Number, void* Buffer, int32_t& BufferSize, int32_t* ErrorCode) override;
  void Close() override;
  int32_t OnTimer(uint32_t TimerId, int32_t* ErrorCode) override;

  // Channel events: incoming_call.cpp (incoming call, calling number,
  // digits), outgoing_leg.cpp (the rest).
  int32_t OnChanIncomingCall(const void* Record, int32_t ContextA, int32_t ContextB,
                             int32_t* ErrorCode) override;
  int32_t OnChanAON(const void* Record, int32_t ContextA, int32_t ContextB,
                    int32_t* ErrorCode) override;
  int32_t OnChanDigit(const void* Record, int32_t ContextA, int32_t ContextB,
                      int32_t* ErrorCode) override;
  int32_t OnChanHolded(const void* Record, int32_t ContextA, int32_t ContextB,
                       int32_t* ErrorCode) override;
  int32_t OnChanEvent04(const void* Record, int32_t ContextA, int32_t ContextB,
                        int32_t* ErrorCode) override;
  int32_t OnChanOffline(const void* Record, int32_t ContextA, int32_t ContextB,
                        int32_t* ErrorCode) override;
  int32_t OnChanError(const void* Record, int32_t ContextA, int32_t ContextB,
                      int32_t* ErrorCode) override;
  int32_t OnChanMakeCall(const void* Record, int32_t ContextA, int32_t ContextB,
                         int32_t* ErrorCode) override;
  int32_t OnChanDialing(const void* Record, int32_t ContextA, int32_t ContextB,
                        int32_t* ErrorCode) override;
  int32_t OnChanBusy(const void* Record, int32_t ContextA, int32_t ContextB,
                     int32_t* ErrorCode) override;
  int32_t OnChanFree(const void* Record, int32_t ContextA, int32_t ContextB,
                     int32_t* ErrorCode) override;
  int32_t OnChanAnswer(const void* Record, int32_t ContextA, int32_t ContextB,
                       int32_t* ErrorCode) override;
  int32_t OnChanConnected(const void* Record, int32_t ContextA, int32_t ContextB,
                          int32_t* ErrorCode) override;
  int32_t OnChanReady(const void* Record, int32_t ContextA, int32_t ContextB,
                      int32_t* ErrorCode) override;
  int32_t OnChanBridged(const void* Record, int32_t ContextA, int32_t ContextB,
                        int32_t* ErrorCode) override;

  // Tariff replies: authorization.cpp (open, authorize, entrance),
  // tariff_service.cpp (create, start, fix), closing.cpp (close service,
  // close session).
  int32_t OnTarOpenSession(const void* Record, int32_t* ErrorCode) override;
  int32_t OnTarGetEntranceEntry(const void* Record, int32_t* ErrorCode) override;
  int32_t OnTarReply15(const void* Record, int32_t* ErrorCode) override;
  int32_t OnTarAuthorize(const void* Record, int32_t* ErrorCode) override;
  int32_t OnTarCreateMTRService(const void* Record, int32_t* ErrorCode) override;
  int32_t OnTarStartService(const void* Record, int32_t* ErrorCode) override;
  int32_t OnTarFixService(const void* Record, int32_t* ErrorCode) override;
  int32_t OnTarCloseService(const void* Record, int32_t* ErrorCode) override;
  int32_t OnTarCloseSession(const void* Record, int32_t* ErrorCode) override;

  // Session messages: redirect.cpp (redirect, batch), ats_scenario.cpp
  // (information request), incoming_call.cpp (plug-in reply).
  // A redirect that finds the session with a call of its own is not taken
  // (redirect.cpp): its variables are not loaded either.
  int32_t OnRedirectIn(const void* Record, int32_t* ErrorCode) override;
  int32_t ProcessRedirect(const void* Record, int32_t* ErrorCode) override;
  int32_t OnMessageBatch(const void* Record, int32_t* ErrorCode) override;
  int32_t OnSessionInfoRequest(const void* Record, int32_t* ErrorCode) override;
  int32_t OnPluginReply(const void* Record, int32_t* ErrorCode) override;

  // Request preparations: authorization.cpp (open session, authorize),
  // tariff_service.cpp (create, start, fix), closing.cpp (close service,
  // close session).
  int32_t PrepareTarOpenSession(void* Record, int32_t* ErrorCode) override;
  // Record must hold 927 bytes (kind 1) or 578 (kind 6): the kind follows
  // the group's AuthorType.
  int32_t PrepareTarAuthorize(void* Record, int32_t* ErrorCode) override;
  int32_t PrepareTarCreateMTRService(void* Record, int32_t* ErrorCode) override;
  int32_t PrepareTarStartService(void* Record, int32_t* ErrorCode) override;
  int32_t PrepareTarFixService(void* Record, int32_t* ErrorCode) override;
  int32_t PrepareTarCloseService(void* Record, int32_t* ErrorCode) override;
  int32_t PrepareTarCloseSession(void* Record, int32_t* ErrorCode) override;

  int32_t FillRedirectData(const void* Record, int32_t* ErrorCode) override;

  // ---- Helpers ----
  // Log lines with the transit prefix (log_prefix.cpp): "[", Node=, Ses=,
  // tarID=, svcID=, outNode= as far as they apply, and "] ".
  void AppendLogPrefix(tTextBuffer& Line);
  // Composes FLogPrefix again from the fields it shows (log_prefix.cpp).
  void RecomposeLogPrefix();
  void LogEvent(std::string_view Event, std::string_view Detail = {}, std::string_view Result = {},
                std::string_view ResultDetail = {}, std::string_view Note = {});
  // A line whose event is the three texts one after another and that has
  // nothing else: LogEvent of the joined texts, without joining them first
  // (the state change's line and the state time-out's).
  void LogJoined(std::string_view First, std::string_view Second, std::string_view Third);
  // A line written whole of its pieces (logtext's: texts, numbers, InQuotes,
  // HexDigits) straight after the prefix, into the record that carries it,
  // its brackets and outcome written as LogEvent writes them: a detail
  // composed first would be copied a second time into the line
  // (log_composed.h, part of its caller).
  template <typename... tPieces>
  void LogComposed(const tPieces&... Pieces);
  // Its halves that are the same for every line: the prefix, and the line
  // finished and handed to the host.
  void StartLogLine(tLogRecordLine& Line);
  void SendLogLine(tLogRecordLine& Line);
  // Result "OK", note "ProcTime=<n>".
  void LogTarOK(int32_t ProcTime, std::string_view Event, std::string_view Detail = {},
                std::string_view ResultDetail = {});
  // Result "FAIL", result detail "Code=%d(0x%x)", note "ProcTime=<n>".
  void LogTarFail(int32_t ProcTime, std::string_view Event, int32_t Code,
                  std::string_view Detail = {});
  // Logs "Terminating... [Reason="<Text>"]", then Close (closing.cpp).
  void TerminateWithText(std::string_view Text);
  // Sends the session information text (command 0x2001000B) when it fits
  // 2048 bytes (ats_scenario.cpp).
  void PublishSessionInfo();
  // Hands the fields the information text shows to host threads (FInfo,
  // FSharedInfo) after every message and state change and at opening; most
  // messages change none of them, and then nothing is written.
  // AfterMessage: the handler has returned, and the call's block is
  // looked at again only once Call() is taken anew.
  void TakeInfoFields(bool AfterMessage = false);
  // What an information text shows, read from the session's fields or
  // from a copy of them.
  struct tInfoValues {
    int32_t State;
    std::string_view CurNumber;
    int32_t CallNode;
    int32_t OutNode;
    uint8_t AuthorType;
    std::string_view AuthorParam;
  };
  // The published text's lines between State and PIN (CURNUMBER,
  // CALL_NODE, OUT_NODE) as composed of FInfo: a call changes these fields
  // a few times and its state ten times, and each state change publishes
  // the text. Only the worker reads and writes them; TakeInfoFields marks
  // them out of date.
  struct tInfoNodeLines {
    bool Current = false;
    uint8_t Size = 0;  // 0 with Current: they did not fit
    char Text[96];     // with numbers of up to 39 digits
  };
  // The information text of these values, composed into Text (a
  // std::string or a tTextBuffer; the PIN may ask the host for the calling
  // number). The worker passes the node lines it keeps (FInfoLines).
  template <typename tText>
  void ComposeSessionInfo(tText& Text, const tInfoValues& Values, tInfoNodeLines* Kept = nullptr);
  // The PIN as GetPIN shows it, for this kind of authorization: its name
  // and its value (for type 0 the calling number, asked for now into
  // Number).
  struct tPinParts {
    std::string_view Name;
    std::string_view Value;
    alignas(4) char Number[32];  // aligned: zeroed in word stores
  };
  void GetPinParts(tPinParts& Parts, uint8_t AuthorType, std::string_view AuthorParam);
  // Parameter queries through GetParam: a 4-byte integer (false when the
  // query fails), and a text of at most MaxBytes bytes (the length the
  // query reports, empty and false when it fails), in a std::string or in
  // the caller's buffer of MaxBytes bytes.
  bool GetParamInt(int32_t Number, int32_t& Value);
  bool GetParamText(int32_t Number, int32_t MaxBytes, std::string& Value);
  bool GetParamText(int32_t Number, char* Buffer, int32_t MaxBytes, std::string_view& Value);
  // The local date-time (days since 1899-12-30), the moment of the
  // message being handled.
  double Now() { return Moment(); }

  // The call up to the seizure of the out node (incoming_call.cpp,
  // authorization.cpp). Data are the plug-in reply's data bytes.
  int32_t ApplyScenarioParams(std::string_view Data, int32_t* ErrorCode);
  // The number is complete, or its collection has timed out: the call is
  // authorized on the tariff session it has (one handed over with it),
  // else one is opened (psWaitSessionOpen).
  int32_t OpenOrAuthorize(int32_t* ErrorCode);
  int32_t Authorize();
  int32_t RequestEntranceEntry();
  // Sends the setup request and waits for the setup (psWaitScenarioParams).
  int32_t AskScenarioParams(int32_t* ErrorCode);
  // The setup request, 0x01 + FParamsID, to FPluginName; the host's result.
  int32_t SendSetupRequest(int32_t* Detail);

  // A tariffing close reply that comes while the call is not closing ends
  // the call with cause 41 (true); Reply names the handler for the log.
  bool CloseReplyUnasked(std::string_view Reply);
  // Whether Node is the out node the call holds (none while FOutNode is -1).
  bool IsOutNode(int32_t Node) const { return FOutNode >= 0 && Node == FOutNode; }
  // Whether Node is the call node (none while FCallNode is -1: before a
  // handed-over call is taken up, after the caller has gone).
  bool IsCallNode(int32_t Node) const { return FCallNode >= 0 && Node == FCallNode; }
  // A line the host reported that is neither of the call's goes back to
  // the host; a report naming no line (-1) releases nothing.
  void ReleaseForeignNode(int32_t Node);
  // The out leg (outgoing_leg.cpp). SendNumber dials or bridges and enters
  // psNumberSending; PlaySynthez plays a tone list on the call node (true
  // when the host's result is 0 or 2).
  void SendNumber();
  bool PlaySynthez(std::string_view Tones, const tToneCodes* Read = nullptr);

  // The tariff service (tariff_service.cpp): one fix request from the tick
  // timer in psConversation.
  void SendFixService();

  // Calls handed over (redirect.cpp). A call is handed only to a session
  // still waiting for one: opening, with no call node, no tariff session
  // and no redirect whose batch is awaited.
  bool AwaitsHandOver() const;
  void StoreMessageBatch(const void* Batch);
  void RequestBatch(int32_t RequestID);
  void StartRedirectedCall();

  // The call's numbers, digits, names and its copies of its setup groups,
  // in a block of their own: an idle session holds none of them. The block
  // is allocated when the call arrives (or is handed over, or its setup is
  // applied), by the first handler that writes one of them (Call); until
  // then every one of them reads as empty (CallSoFar). The plug-in's name
  // and the setup's id in it are views into the open parameters. The
  // worker allocates and frees it (tWorkerBlock).
  struct tCallData : tWorkerBlock {
    // The calling number the host reported (chanAON, or a call handed over
    // with its "InCall.AON"): the call's open parameter "AON". The call
    // keeps it here rather than as a line of FParams, whose block the
    // session shares with those opened with the same text: a changed line
    // would copy the whole block for each call.
    std::string FAON;
    std::string FNumberA;
    std::string FDialedDigits;  // digit codes, one byte per digit
    std::string FPendingDigits;
    std::string FCurNumber;
    std::string FNumberToDial;
    std::string FOutNumber;
    std::string FTarifNumber;
    std::string FInNumber;
    std::string FCallRootName;
    // The call's groups as the setup held them when the call looked them
    // up (shared with that setup's groups, so a reload leaves them as they
    // are); the outgoing one with the dial mask chosen for the call.
    std::shared_ptr<const tATSSetupMNGR::tIncomingEntry> FInGroup;
    tATSSetupMNGR::tOutgoingChoice FOut;
    // The setup plug-in's name and its setup's id, in the lines the
    // session opened with (which it holds to its end).
    std::string_view FPluginName;
    std::string_view FParamsID;
    // The groups' fields; those of a group just made while there is none.
    const tATSIncomingCallParams& InParams() const {
      return FInGroup ? FInGroup->Group : kNoInGroup;
    }
    const tATSOutgoingCallParams& OutParams() const {
      return FOut.Group ? *FOut.Group : kNoOutGroup;
    }
    static const tATSIncomingCallParams kNoInGroup;
    static const tATSOutgoingCallParams kNoOutGroup;
  };
  // The call's block, allocated now if the session has none (a failure of
  // memory is the handler's exception, before the field is written).
  tCallData& Call() {
    FCallWritten = true;
    if (!FCall) NewCall();
    return *FCall;
  }
  // The call's fields as they stand, without allocating: an idle session's
  // are those of a block just allocated.
  const tCallData& CallSoFar() const { return FCall ? *FCall : NoCall(); }

  // The fields host threads read (transit/session_info.h): the version
  // last handed over (the worker's own, to see what changed), the copy
  // host threads read without a lock, and a version whose texts do not fit
  // that copy, which host threads read under FVariablesLock (allocated at
  // the first such version).
  struct tLongInfoFields {
    int32_t State;
    std::string CurNumber;
    int32_t CallNode;
    int32_t OutNode;
    uint8_t AuthorType;
    std::string AuthorParam;
  };
  tInfoFields FInfo;
  tSharedInfoFields FSharedInfo;
  std::unique_ptr<tLongInfoFields> FLongInfo;

  // ---- Fields, in order ----
  tATSSetupMNGR* FSetupMNGR = nullptr;  // shared, not owned; null without a holder
  int32_t FState = psSeanceOpening;
  bool FServiceCreated = false;
  // Call() was taken since the fields were last handed over after a
  // message: only then can the current number or the PIN's group differ
  // from the copy's (the call's block is written only through Call()).
  bool FCallWritten = true;
  uint32_t FTickTimer = 0;
  uint32_t FStateTimer = 0;
  uint32_t FAlertTimer = 0;
  int32_t FCallNode = -1;
  int32_t FOutNode = -1;
  int32_t FSeanceTimeOut = 0;
  int32_t FFixPeriod = 0;
  int32_t FAONIndex = 0;
  int32_t FCategory = 0;
  int32_t FMaxDur = 0;
  int32_t FDuration = 0;
  double FConnectTime = 0;
  double FTermTime = 0;
  double FAnswerTime = 0;
  double FLastFixTime = 0;
  int32_t FReason = cause::kNormalClearing;
  std::vector<std::unique_ptr<tStateMsgQueueItem>> FStateMsgQueue;
  int32_t FRedirectReqID = -1;
  std::unique_ptr<tCallData> FCall;  // null until the call's first field is written
  // The lines the session opened with, and the setup plug-in's name and
  // its setup's id in them, found once: every call's block copies them.
  tOpenParams FOpenedWith;
  std::string_view FOpenedPluginName;
  std::string_view FOpenedParamsID;
  // The "DBIndex" line's value as a number (-1 without one), asked for
  // twice a call by the tariff requests.
  int32_t FOpenedDBIndex = -1;

 private:
  // The log prefix as last composed and the fields it shows: a call's
  // thirty-odd lines share a handful of prefixes.
  // Its parts follow the fields' order (node, session, tariff session,
  // service, out node); a changed field recomposes the text from its own
  // part on, the parts before it stay.
  struct tLogPrefixCache {
    int32_t CallNode = -1;
    int32_t OutNode = -1;
    int64_t TarSessionID = -1;
    int64_t ServiceID = -1;
    bool ServiceCreated = false;
    uint8_t Size = 0;  // 0: nothing composed yet
    // Where the tariff session's, the service's and the out node's parts
    // begin ("[Node=n,Ses=n" comes before them all).
    uint8_t TarAt = 0, ServiceAt = 0, OutAt = 0;
    char Text[112];  // the longest prefix has 104 characters, 107 with its brackets
  };
  tLogPrefixCache FLogPrefix;
  // The information text's first lines (Scenario, Handle, SessionACT), the
  // same in every text of the session: composed once in Open, before any
  // other thread can reach the session, and only read afterwards.
  struct tBaseInfoLines {
    uint8_t Size = 0;  // 0: not composed (they did not fit)
    char Text[80];     // the transit scenario's take at most 74 characters
  };
  tBaseInfoLines FBaseInfo;
  tInfoNodeLines FInfoLines;
  // TarCloseSession has been sent and its reply is awaited.
  bool FTarSessionClosing = false;
  // The out node the call gave back last: a make-call result that repeats
  // it is a late copy, and the line is not released a second time.
  int32_t FReleasedOutNode = -1;
  // Other tariff sessions whose close (CloseStrayTariffSession) is awaited.
  std::vector<int64_t> FStrayTarSessions;

  void NewCall();
  static const tCallData& NoCall();

  template <typename tText>
  static void AppendNodeLines(tText& Text, const tInfoValues& Values);
  // TakeInfoFields' work when a field changed.
  void HandOverInfoFields();
  // The values the session's fields show now.
  tInfoValues CurrentInfoValues() const;

  // psWaitSessionOpen with its time-out, once TarOpenSession has been sent;
  // not for a session that has already gone on to close.
  void EnterWaitSessionOpen();
  // The close-service step of StopCall: prepare, send, hand the record to
  // OnTarCloseService when the host does not keep it pending.
  void CloseService();
  // The close-session step of Close.
  void CloseTariffSession();
  // A tariff session an open-session reply brought while the call had its
  // own (a reply for a request the host retried): the call keeps its own,
  // and the other is asked to close at once. Its close reply, recognised
  // by the id it names, is taken by StrayCloseReply (true) and is not the
  // call's.
  void CloseStrayTariffSession(int64_t ID);
  bool StrayCloseReply(const void* Record);
};
