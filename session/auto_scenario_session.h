// tAutoScenarioSession: the base of every scenario session, one object per
// call the host hands to the module.
//
// It owns what every scenario needs whatever its logic: the open-parameter
// lines, the session variables, the ids of the tariff session and tariff
// service, and the bookkeeping that closes the tariff session and tells the
// host when the object goes away. It declares one virtual handler per
// inbound message (Dispatch chooses it by code) and one virtual wrapper per
// outbound command, in a fixed order; a scenario overrides handlers and
// calls the base for what it does not handle.
//
// Conventions: handlers and wrappers return a result code (rcOK, rcError,
// rcPending, rcException) and write a detail code through their last
// argument, which may be null. A handler checks its record's length before
// it reads it: too short or null is rcError/ecBufferTooSmall with nothing
// changed. Commands carry FContextA and FContextB back to the host.
//
// Construction and destruction steps that must reach the most-derived
// overrides (GetParam for the database index, PrepareTarCloseSession when
// closing) run in AfterConstruction and BeforeDestruction; a scenario that
// overrides those calls the base version.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "boundary/transit_scenario.h"
#include "platform/clock.h"
#include "platform/lock.h"
#include "runtime/scenario_class.h"
#include "runtime/scenario_session.h"
#include "session/text_buffer.h"
#include "variables/name_value_lines.h"
#include "variables/open_params.h"
#include "variables/variable_container.h"

class tAutoSessionsList;

class tAutoScenarioSession : public tScenarioSession {
 public:
  // 1. A call handed over by another scenario or subsystem: loads the
  // variables it carries, then ProcessRedirect.
  virtual int32_t OnRedirectIn(const void* Record, int32_t* ErrorCode);
  // 2. Ends the session: the worker destroys it after the current message.
  virtual void Close();
  // 3. Tells the host the session object is going away.
  virtual void NotifyClosed();
  // 4. Sends one command record through the host callback.
  virtual int32_t CallHost(uint32_t Command, void* Record, int32_t* ErrorCode);
  // 5.
  virtual int32_t OnTimer(uint32_t TimerId, int32_t* ErrorCode);

  // 6. Channel events; the base answers rcOK without reading the record.
  virtual int32_t OnChanIncomingCall(const void* Record, int32_t ContextA, int32_t ContextB,
                                     int32_t* ErrorCode);
  virtual int32_t OnChanAON(const void* Record, int32_t ContextA, int32_t ContextB,
                            int32_t* ErrorCode);
  virtual int32_t OnChanDigit(const void* Record, int32_t ContextA, int32_t ContextB,
                              int32_t* ErrorCode);
  virtual int32_t OnChanHolded(const void* Record, int32_t ContextA, int32_t ContextB,
                               int32_t* ErrorCode);
  virtual int32_t OnChanEvent04(const void* Record, int32_t ContextA, int32_t ContextB,
                                int32_t* ErrorCode);
  virtual int32_t OnChanOffline(const void* Record, int32_t ContextA, int32_t ContextB,
                                int32_t* ErrorCode);
  virtual int32_t OnChanError(const void* Record, int32_t ContextA, int32_t ContextB,
                              int32_t* ErrorCode);
  virtual int32_t OnChanMakeCall(const void* Record, int32_t ContextA, int32_t ContextB,
                                 int32_t* ErrorCode);
  virtual int32_t OnChanDialing(const void* Record, int32_t ContextA, int32_t ContextB,
                                int32_t* ErrorCode);
  virtual int32_t OnChanEvent11(const void* Record, int32_t ContextA, int32_t ContextB,
                                int32_t* ErrorCode);
  virtual int32_t OnChanBusy(const void* Record, int32_t ContextA, int32_t ContextB,
                             int32_t* ErrorCode);
  virtual int32_t OnChanFree(const void* Record, int32_t ContextA, int32_t ContextB,
                             int32_t* ErrorCode);
  virtual int32_t OnChanAnswer(const void* Record, int32_t ContextA, int32_t ContextB,
                               int32_t* ErrorCode);
  virtual int32_t OnChanConnected(const void* Record, int32_t ContextA, int32_t ContextB,
                                  int32_t* ErrorCode);
  virtual int32_t OnChanEvent0E(const void* Record, int32_t ContextA, int32_t ContextB,
                                int32_t* ErrorCode);
  virtual int32_t OnChanEvent0F(const void* Record, int32_t ContextA, int32_t ContextB,
                                int32_t* ErrorCode);
  virtual int32_t OnChanReady(const void* Record, int32_t ContextA, int32_t ContextB,
                              int32_t* ErrorCode);
  virtual int32_t OnChanEvent13(const void* Record, int32_t ContextA, int32_t ContextB,
                                int32_t* ErrorCode);
  virtual int32_t OnChanBridged(const void* Record, int32_t ContextA, int32_t ContextB,
                                int32_t* ErrorCode);
  virtual int32_t OnChanEvent12(const void* Record, int32_t ContextA, int32_t ContextB,
                                int32_t* ErrorCode);

  // 7. Tariff replies: the base checks the length and keeps the tariff
  // session and service ids (tariff_records.h gives the layouts).
  virtual int32_t OnTarOpenSession(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarGetEntranceEntry(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarReply1A(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarReply15(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarAuthorize(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarCreateMTRService(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarStartService(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarFixService(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarCloseService(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarCloseSession(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarReply64(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnTarReply1B(const void* Record, int32_t* ErrorCode);

  // 8. Auxiliary messages.
  virtual int32_t OnAuxEvent1(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnAuxEvent2(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnAuxEvent3(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnAuxEvent4(const void* Record, int32_t* ErrorCode);

  // 9. Session messages. ProcessRedirect takes over a redirected call; the
  // base does not support it.
  virtual int32_t OnSessionEvent02(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnSessionEvent03(const void* Record, int32_t* ErrorCode);
  virtual int32_t ProcessRedirect(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnSessionEvent05(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnMessageBatch(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnSessionInfoRequest(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnSessionEvent09(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnSessionEvent0A(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnPluginReply(const void* Record, int32_t* ErrorCode);
  virtual int32_t OnSessionEvent0B(const void* Record, int32_t* ErrorCode);

  // 10. The scenario class's texts, asked without a session object (a
  // derived scenario hides them with its own). ScenarioName gives the name
  // of the class that created the session (the base's own name for a
  // session made without one).
  static std::string GetScenarioName() { return "Abstract scenario"; }
  static std::string GetScenarioDefaults() { return {}; }
  static std::string GetScenarioDebugData() { return {}; }
  virtual std::string_view ScenarioName() const {
    return ScenarioClass() ? ScenarioClass()->Name() : "Abstract scenario";
  }

  // 11. Keeps the owner, number and callback, reads the open parameters
  // (lines separated by CR, LF or CR LF; InitText may be null) and takes the
  // lines that name a variable section into FVariables, last to first.
  tAutoScenarioSession(tAutoSessionsList* Owner, int32_t SessionACT, const char* InitText,
                       tHostCallback Callback);
  ~tAutoScenarioSession() override;

  // Reads FDBIndex (parameter 7) through the most-derived GetParam.
  void AfterConstruction() override;
  // Closes a tariff session still open (unless FNoTariffClose) through the
  // most-derived PrepareTarCloseSession and TarCloseSession, then
  // NotifyClosed.
  void BeforeDestruction() override;

  // 12. Nothing calls it.
  virtual int32_t ReservedHook(int32_t Value1, int32_t Value2, const char* Text, void* Data);

  // 13.
  int32_t Open(int32_t* ErrorCode) override;
  int32_t Dispatch(uint32_t& MsgCode, void* MsgData, int32_t ContextA, int32_t ContextB,
                   int32_t* ErrorCode) override;
  // The lines Scenario, Handle and SessionACT, joined by CR LF, with a zero,
  // into a buffer of *BufferSize bytes. Too small (or no buffer): *BufferSize
  // := the size needed, rcError/ecBufferTooSmall, nothing written.
  int32_t GetSessionInfo(char* Buffer, uint32_t* BufferSize, int32_t* ErrorCode) override;
  // Asks the host for session parameter Number; the host writes at most
  // BufferSize bytes into Buffer. The base leaves BufferSize as it is.
  virtual int32_t GetParam(int32_t Number, void* Buffer, int32_t& BufferSize, int32_t* ErrorCode);
  // Hands one log line (cut to kLogLineMax characters) to the host.
  virtual int32_t WriteLog(std::string_view Text, int32_t* ErrorCode);

  // 14. Command wrappers (records in command_records.h); each returns the
  // host's result unless noted.
  virtual int32_t ChanRelease(int32_t Node, int32_t* ErrorCode);
  virtual int32_t ChanCmd02(int32_t Node, int32_t* ErrorCode);
  virtual int32_t ChanCmd03(int32_t Node, int32_t* ErrorCode);
  virtual int32_t ChanDisconnect(int32_t Node, int32_t* ErrorCode);
  virtual int32_t ChanDisconnectCause(int32_t Node, int32_t Cause, int32_t* ErrorCode);
  virtual int32_t ChanCmd08(int32_t Node, int32_t* ErrorCode);
  virtual int32_t ChanCmd08Ex(int32_t Node, int32_t Value, int32_t* ErrorCode);
  // Codes: a comma list of sound codes (decimal or $hex), null or empty
  // sends nothing (rcError/ecBufferTooSmall). More than 32 codes: the first
  // 32 are sent with the detail preset to ecListTruncated.
  virtual int32_t ChanPlay(int32_t Node, const char* Codes, uint8_t Flag, int32_t* ErrorCode);
  // The same for a list read already: ParseShortList's Codes, its result
  // and its detail.
  int32_t ChanPlayRead(int32_t Node, const int16_t (&Codes)[32], int32_t ListResult,
                       int32_t ListDetail, uint8_t Flag, int32_t* ErrorCode);
  virtual int32_t ChanCmd20(int32_t Node, std::string_view Text, bool Flag, int32_t* ErrorCode);
  // Answer := the host's answer field, whatever the result.
  virtual int32_t ChanCmd14(int32_t& Answer, int32_t Node, int32_t Value, uint8_t Flag,
                            int32_t* ErrorCode);
  // As ChanMakeCall, without a call root name.
  virtual int32_t ChanMakeCallShort(int32_t CallNode, int32_t& OutNode, int32_t AONIndex,
                                    int32_t Category, std::string_view Number, uint8_t Flag101,
                                    uint8_t Flag102, int32_t CallerValue, int32_t* ErrorCode);
  // OutNode goes in as the current out node (-1 none) and comes back as the
  // record's out node; the detail is the record's error field, which the
  // host writes through the detail pointer. Both whatever the result.
  virtual int32_t ChanMakeCall(int32_t CallNode, int32_t& OutNode, int32_t AONIndex,
                               int32_t Category, std::string_view Number, uint8_t Flag101,
                               uint8_t Flag102, int32_t CallerValue, std::string_view CallRootName,
                               int32_t* ErrorCode);
  virtual int32_t ChanConnect(int32_t Node, int32_t OtherNode, int32_t* ErrorCode);
  virtual int32_t ChanDial(int32_t Node, int32_t AONIndex, int32_t Category,
                           std::string_view Number, int32_t* ErrorCode);
  virtual int32_t ChanCmd0E(int32_t Node, std::string_view Text, int32_t* ErrorCode);
  virtual int32_t ChanBridge(int32_t Node, int32_t BridgeTo, std::string_view Number,
                             int32_t* ErrorCode);
  // Answer := the host's answer field, whatever the result.
  virtual int32_t ChanCmd1E(int32_t& Answer, int32_t Value1, int32_t Value2, int32_t Value3,
                            int32_t* ErrorCode);
  virtual int32_t ChanCmd1F(int32_t Value, int32_t* ErrorCode);
  // With Flag 0, Value := the record's value field afterwards, whatever the
  // result.
  virtual int32_t ChanCmd0C(int32_t& Value, uint8_t Flag, std::span<const int32_t> Values,
                            int32_t* ErrorCode);
  virtual int32_t ChanCmd13(int32_t ThirdValue, int32_t FirstValue, int32_t SecondValue,
                            std::string_view FirstText, uint8_t Flag, std::string_view SecondText,
                            int32_t* ErrorCode);

  // Tariff requests (tariff_records.h). A prepare operation zero-fills the
  // caller's buffer to the request's length (the buffer must hold it) and
  // writes the defaults; a null buffer is rcError/ecBufferTooSmall. A send
  // checks the record's length, stamps FTarSessionID (except
  // TarOpenSession) and Mode, and sends; the sends marked "open session
  // only" answer rcOK and send nothing while no tariff session is open.
  // On rcOK the answer is the host's answer field; no tariff header.
  virtual int32_t TarQuery(int32_t& Answer, int32_t* ErrorCode);
  // Returns the result of its parameter queries.
  virtual int32_t PrepareTarOpenSession(void* Record, int32_t* ErrorCode);
  // FTarSessionID := the record's tariff session id afterwards, whatever
  // the result.
  virtual int32_t TarOpenSession(void* Record, int32_t Mode, int32_t* ErrorCode);
  virtual int32_t PrepareTarRequest15(void* Record, int32_t* ErrorCode);
  virtual int32_t TarRequest15(void* Record, int32_t Mode, int32_t* ErrorCode);
  virtual int32_t PrepareTarGetEntranceEntry(void* Record, int32_t* ErrorCode);
  virtual int32_t TarGetEntranceEntry(void* Record, int32_t Mode, int32_t* ErrorCode);
  // Sent with a TarGetEntranceEntry record.
  virtual int32_t TarRequest1A(void* Record, int32_t Mode, int32_t* ErrorCode);
  virtual int32_t PrepareTarAuthorize(void* Record, int32_t* ErrorCode);
  virtual int32_t TarAuthorize(void* Record, int32_t Mode, int32_t* ErrorCode);
  virtual int32_t PrepareTarCreateMTRService(void* Record, int32_t* ErrorCode);
  virtual int32_t TarCreateMTRService(void* Record, int32_t Mode, int32_t* ErrorCode);
  virtual int32_t PrepareTarStartService(void* Record, int32_t* ErrorCode);
  virtual int32_t TarStartService(void* Record, int32_t Mode, int32_t* ErrorCode);
  virtual int32_t PrepareTarFixService(void* Record, int32_t* ErrorCode);
  virtual int32_t TarFixService(void* Record, int32_t Mode, int32_t* ErrorCode);
  virtual int32_t PrepareTarCloseService(void* Record, int32_t* ErrorCode);
  virtual int32_t TarCloseService(void* Record, int32_t Mode, int32_t* ErrorCode);
  virtual int32_t PrepareTarCloseSession(void* Record, int32_t* ErrorCode);
  // Open session only.
  virtual int32_t TarCloseSession(void* Record, int32_t Mode, int32_t* ErrorCode);
  // The record is sized by the item count the caller placed in it; a
  // negative count is refused (rcError/ecBufferTooSmall, nothing written).
  virtual int32_t PrepareTarRequest04(void* Record, int32_t* ErrorCode);
  // Open session only.
  virtual int32_t TarRequest04(void* Record, int32_t Mode, int32_t* ErrorCode);
  // As PrepareTarRequest04.
  virtual int32_t PrepareTarRequest64(void* Record, int32_t* ErrorCode);
  // Open session only; at least kTarRequest64MinSize bytes.
  virtual int32_t TarRequest64(void* Record, int32_t Mode, int32_t* ErrorCode);
  virtual int32_t PrepareTarRequest03(void* Record, int32_t* ErrorCode);
  // Open session only.
  virtual int32_t TarRequest03(void* Record, int32_t Mode, int32_t* ErrorCode);
  // Open session only; the caller builds the record, at least
  // kTarRequest1BMinSize bytes.
  virtual int32_t TarRequest1B(void* Record, int32_t Mode, int32_t* ErrorCode);

  virtual int32_t AuxRequest1(int32_t Value, std::string_view Text, int32_t SecondValue,
                              int32_t* ErrorCode);
  virtual int32_t AuxRequest2(int32_t Value1, int32_t Value2, int32_t* ErrorCode);
  virtual int32_t AuxRequest3(int32_t Value, std::string_view Text, int32_t SecondValue,
                              int32_t* ErrorCode);
  virtual int32_t AuxRequest4(int32_t Value1, int32_t Value2, int32_t* ErrorCode);
  virtual int32_t SessionCmd05(int32_t* ErrorCode);
  // Hands the call to another scenario with the session variables packed.
  virtual int32_t RedirectCall(int32_t Value12, int32_t RecServiceID, int32_t RecScenarioID,
                               int32_t TarSessionIDHigh, int32_t TarSessionIDLow,
                               int32_t TarSessionData, uint8_t Flag28, uint8_t Flag29,
                               int32_t* ErrorCode);
  virtual int32_t SendRedirectResult(uint8_t Result, int32_t RedirectID, int32_t* ErrorCode);
  // Takes the tariff session id and data from a redirect record.
  virtual int32_t FillRedirectData(const void* Record, int32_t* ErrorCode);
  // Passes the caller's record (at least kSessionCmd08MinSize bytes).
  virtual int32_t SessionCmd08(void* Record, int32_t* ErrorCode);
  // The data are Data's bytes, not terminated.
  virtual int32_t PluginRequest(std::string_view PluginName, std::string_view Data,
                                int32_t* ErrorCode);
  // Length bytes at Data; a negative length, or none at a null address, is
  // refused (rcError/ecBufferTooSmall) and sends nothing.
  virtual int32_t PluginRequestData(std::string_view PluginName, int32_t Length, const void* Data,
                                    int32_t* ErrorCode);

  // Not virtual. StartTimer calls the host itself, with ContextB 0; without
  // a callback or when the call fails it answers rcException/ecNoCallback.
  // TimerId := the record's timer id (0 when the host wrote none) whatever
  // the result.
  int32_t StartTimer(uint32_t& TimerId, int32_t IntervalMs, bool Periodic, int32_t* ErrorCode);
  int32_t KillTimer(uint32_t TimerId, int32_t* ErrorCode);
  int32_t ChanCmd0B(int32_t Node, int32_t OtherNode, int32_t* ErrorCode);
  // On rcOK and a non-null Answer: *Answer := the host's answer field.
  int32_t Request50003(int32_t Value, int32_t* Answer, int32_t* ErrorCode);

  // A tariff session is open unless both halves of FTarSessionID are -1.
  bool TarSessionOpen() const { return FTarSessionID != -1; }
  // A service exists while the low half of FServiceID is not -1.
  bool ServiceExists() const { return static_cast<int32_t>(FServiceID) != -1; }

  // Fields besides those of tScenarioSession (FFinished, FSessionACT,
  // FContextA, FContextB, FCallback).
  bool FNoTariffClose = false;
  tOpenParams FParams;  // open-parameter lines that name no variable section
  int64_t FTarSessionID = -1;
  int64_t FServiceID = -1;
  int32_t FTarSessionData = 0;
  int32_t FDBIndex = 0;
  tVariableContainer FVariables;
  // Host threads read the calling number out of FVariables while they
  // compose the information text; the worker's merge of handed-over
  // variables and those reads take this lock. A scenario guards the other
  // fields host threads read with it too (one lock a session: each is
  // held only for a copy, so sharing it costs no waiting). It is never
  // held while the host is called.
  mutable platform::tReentrantLock FVariablesLock;

 protected:
  // The local date-time the session's log lines and tariff records carry.
  // While a message is handled (a tMomentHold on the thread handling it)
  // they all carry one moment, the first reading of that handling: the
  // host's clock is read once a message instead of for every line and
  // record, a few dozen times a call. Outside a handling, every reading
  // is taken anew. Only the thread handling a message reads and writes
  // FMoment.
  struct tMoment {
    double Now;
    bool Held;  // a message is being handled
    bool Read;  // Now is its moment
  };
  tMoment FMoment{0, false, false};
  double Moment() {
    if (FMoment.Read) return FMoment.Now;
    const double Now = platform::LocalDateTime();
    if (FMoment.Held) {
      FMoment.Now = Now;
      FMoment.Read = true;
    }
    return Now;
  }
  // Holds one moment for the handling of a message, on the thread that
  // handles it; a handling nested in it (the host calling back into the
  // session) holds its own and gives the outer one back.
  class tMomentHold {
   public:
    explicit tMomentHold(tAutoScenarioSession& Session)
        : FSession(Session), FOuter(Session.FMoment) {
      Session.FMoment = {0, true, false};
    }
    ~tMomentHold() { FSession.FMoment = FOuter; }
    tMomentHold(const tMomentHold&) = delete;
    tMomentHold& operator=(const tMomentHold&) = delete;

   private:
    tAutoScenarioSession& FSession;
    const tMoment FOuter;
  };

  // The information text is composed line by line, each line "Name=Value"
  // and CR LF; a line whose value is empty is left out. Names are distinct,
  // so the text is what a name=value list set in that order would join to.
  // Text is a std::string or a tTextBuffer.
  template <typename tText>
  static void AppendInfoLine(tText& Text, std::string_view Name, std::string_view Value) {
    if (Value.empty()) return;
    AppendPieces(Text, Name, '=', Value, "\r\n");
  }
  // The base information lines (Scenario, Handle, SessionACT), for a
  // scenario that adds its own.
  template <typename tText>
  void AppendBaseInfoLines(tText& Text) const {
    AppendInfoLine(Text, "Scenario", ScenarioName());
    char Handle[10];
    AppendInfoLine(Text, "Handle", HandleText(Handle));
    char Number[12];
    AppendInfoLine(Text, "SessionACT", SessionACTText(Number));
  }
  // Removes the line breaks at the end: the finished information text.
  template <typename tText>
  static void FinishInfoText(tText& Text) {
    while (!Text.empty() && (Text.back() == '\r' || Text.back() == '\n')) Text.pop_back();
  }
  // Writes the finished Text by GetSessionInfo's rules.
  static int32_t CopySessionInfo(const std::string& Text, char* Buffer, uint32_t* BufferSize,
                                 int32_t* ErrorCode);

 private:
  // "0x" and the handle as eight upper-case hexadecimal digits.
  std::string_view HandleText(char (&Text)[10]) const;
  // FSessionACT in decimal.
  std::string_view SessionACTText(char (&Text)[12]) const;
  // One tariff send: length check, the open-session rule, the stamps.
  int32_t SendTarRequest(uint32_t Command, void* Record, int32_t Mode, uint32_t MinSize,
                         bool NeedsOpenSession, int32_t* ErrorCode);
  int32_t SendChanCmd(uint32_t Command, int32_t Node, int32_t Argument, int32_t* ErrorCode);
  int32_t SendAuxText(uint32_t Command, int32_t Value, std::string_view Text, int32_t SecondValue,
                      int32_t* ErrorCode);
  int32_t SendAuxValues(uint32_t Command, int32_t Value1, int32_t Value2, int32_t* ErrorCode);
  int32_t MakeCall(int32_t CallNode, int32_t& OutNode, int32_t AONIndex, int32_t Category,
                   std::string_view Number, uint8_t Flag101, uint8_t Flag102, int32_t CallerValue,
                   std::string_view CallRootName, int32_t* ErrorCode);
};
