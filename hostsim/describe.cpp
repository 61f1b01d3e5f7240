/*
 * Turns the raw records that pass between the host and the module into text. There are two
 * independent readings of a record. MessageFields and CommandFields pick a few values at fixed
 * byte offsets for a one-line trace, which FormatFields joins. DecodeMessage and DecodeCommand
 * find a layout by code and have Decode walk the whole record, printing named fields and the bytes
 * between them. Both use the same name tables and the same helpers for text, tones and date-times.
 * The tables are static data built on first use and not changed afterwards, so the functions need
 * no order of calls.
 */
#include "hostsim/describe.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>

#include "hostsim/text_codec.h"
#include "session/command_codes.h"
#include "session/message_codes.h"
#include "session/message_records.h"
#include "session/tariff_records.h"

namespace hostsim {

namespace {

// MessageName is the reader of this table. A code missing here still prints, as its hex value, so
// a new message works without an entry but shows no name. The table is a function-local static: it
// is built once, at the first call, and that first build is thread-safe by the language.
const std::map<uint32_t, const char*>& Messages() {
  static const std::map<uint32_t, const char*> kNames = {
      {msg::kClose, "Close"},
      {msg::kSessionEvent02, "OnSessionEvent02"},
      {msg::kSessionEvent03, "OnSessionEvent03"},
      {msg::kRedirectIn, "OnRedirectIn"},
      {msg::kSessionEvent05, "OnSessionEvent05"},
      {msg::kMessageBatch, "OnMessageBatch"},
      {msg::kPluginReply, "OnPluginReply"},
      {msg::kSessionInfoRequest, "OnSessionInfoRequest"},
      {msg::kSessionEvent09, "OnSessionEvent09"},
      {msg::kSessionEvent0A, "OnSessionEvent0A"},
      {msg::kSessionEvent0B, "OnSessionEvent0B"},
      {msg::kShutdown, "Shutdown"},
      {msg::kTimer, "OnTimer"},
      {msg::kChanIncomingCall, "OnChanIncomingCall"},
      {msg::kChanDigit, "OnChanDigit"},
      {msg::kChanHolded, "OnChanHolded"},
      {msg::kChanEvent04, "OnChanEvent04"},
      {msg::kChanOffline, "OnChanOffline"},
      {msg::kChanAON, "OnChanAON"},
      {msg::kChanDialing, "OnChanDialing"},
      {msg::kChanBusy, "OnChanBusy"},
      {msg::kChanFree, "OnChanFree"},
      {msg::kChanAnswer, "OnChanAnswer"},
      {msg::kChanConnected, "OnChanConnected"},
      {msg::kChanError, "OnChanError"},
      {msg::kChanMakeCall, "OnChanMakeCall"},
      {msg::kChanEvent0E, "OnChanEvent0E"},
      {msg::kChanEvent0F, "OnChanEvent0F"},
      {msg::kChanReady, "OnChanReady"},
      {msg::kChanEvent11, "OnChanEvent11"},
      {msg::kChanEvent12, "OnChanEvent12"},
      {msg::kChanEvent13, "OnChanEvent13"},
      {msg::kChanBridged, "OnChanBridged"},
      {msg::kTarOpenSession, "OnTarOpenSession"},
      {msg::kTarAuthorize, "OnTarAuthorize"},
      {msg::kTarReply15, "OnTarReply15"},
      {msg::kTarGetEntranceEntry, "OnTarGetEntranceEntry"},
      {msg::kTarReply1A, "OnTarReply1A"},
      {msg::kTarReply1B, "OnTarReply1B"},
      {msg::kTarCreateMTRService, "OnTarCreateMTRService"},
      {msg::kTarStartService, "OnTarStartService"},
      {msg::kTarFixService, "OnTarFixService"},
      {msg::kTarCloseService, "OnTarCloseService"},
      {msg::kTarCloseSession, "OnTarCloseSession"},
      {msg::kTarReply64, "OnTarReply64"},
      {msg::kAuxEvent1, "OnAuxEvent1"},
      {msg::kAuxEvent2, "OnAuxEvent2"},
      {msg::kAuxEvent3, "OnAuxEvent3"},
      {msg::kAuxEvent4, "OnAuxEvent4"},
  };
  return kNames;
}

// Read in both directions: CommandName goes from code to name, CommandCode from name to code.
// Names must therefore stay unique, because the reverse search stops at the first match, which is
// the one with the lowest code.
const std::map<uint32_t, const char*>& Commands() {
  static const std::map<uint32_t, const char*> kNames = {
      {cmd::kNotifyClosed, "NotifyClosed"},
      {cmd::kWriteLog, "WriteLog"},
      {cmd::kGetParam, "GetParam"},
      {cmd::kSessionCmd05, "SessionCmd05"},
      {cmd::kRedirectCall, "RedirectCall"},
      {cmd::kSendRedirectResult, "SendRedirectResult"},
      {cmd::kSessionCmd08, "SessionCmd08"},
      {cmd::kSessionCmd09, "SessionCmd09"},
      {cmd::kPluginRequest, "PluginRequest"},
      {cmd::kPublishSessionInfo, "PublishSessionInfo"},
      {cmd::kStartTimer, "StartTimer"},
      {cmd::kKillTimer, "KillTimer"},
      {cmd::kChanRelease, "ChanRelease"},
      {cmd::kChanCmd02, "ChanCmd02"},
      {cmd::kChanCmd03, "ChanCmd03"},
      {cmd::kChanPlay, "ChanPlay"},
      {cmd::kChanDisconnect, "ChanDisconnect"},
      {cmd::kChanMakeCall, "ChanMakeCall"},
      {cmd::kChanConnect, "ChanConnect"},
      {cmd::kChanCmd08, "ChanCmd08"},
      {cmd::kChanDial, "ChanDial"},
      {cmd::kChanCmd0B, "ChanCmd0B"},
      {cmd::kChanCmd0C, "ChanCmd0C"},
      {cmd::kChanBridge, "ChanBridge"},
      {cmd::kChanCmd0E, "ChanCmd0E"},
      {cmd::kChanCmd13, "ChanCmd13"},
      {cmd::kChanCmd14, "ChanCmd14"},
      {cmd::kChanCmd1E, "ChanCmd1E"},
      {cmd::kChanCmd1F, "ChanCmd1F"},
      {cmd::kChanCmd20, "ChanCmd20"},
      {cmd::kTarOpenSession, "TarOpenSession"},
      {cmd::kTarRequest03, "TarRequest03"},
      {cmd::kTarRequest04, "TarRequest04"},
      {cmd::kTarAuthorize, "TarAuthorize"},
      {cmd::kTarRequest15, "TarRequest15"},
      {cmd::kTarGetEntranceEntry, "TarGetEntranceEntry"},
      {cmd::kTarRequest1A, "TarRequest1A"},
      {cmd::kTarRequest1B, "TarRequest1B"},
      {cmd::kTarCreateMTRService, "TarCreateMTRService"},
      {cmd::kTarStartService, "TarStartService"},
      {cmd::kTarFixService, "TarFixService"},
      {cmd::kTarCloseService, "TarCloseService"},
      {cmd::kTarCloseSession, "TarCloseSession"},
      {cmd::kTarRequest64, "TarRequest64"},
      {cmd::kTarQuery, "TarQuery"},
      {cmd::kRequest50003, "Request50003"},
      {cmd::kAuxRequest1, "AuxRequest1"},
      {cmd::kAuxRequest2, "AuxRequest2"},
      {cmd::kAuxRequest3, "AuxRequest3"},
      {cmd::kAuxRequest4, "AuxRequest4"},
  };
  return kNames;
}

// Pads to eight digits so that codes line up and the high and low halves can be read apart: 0x1F
// gives "0x0000001F". The ten characters and the terminator fit the buffer for any 32-bit value.
std::string Hex(uint32_t Code) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%08X", Code);
  return Text;
}

// The unpadded form, for error values and addresses rather than codes: 31 gives "0x1F" and 0 gives
// "0x0".
std::string ShortHex(uint32_t Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%X", Value);
  return Text;
}

// Offset counts bytes from the start of the record, including the four-byte size that opens it, so
// the first field after the size is at 4. The value is read as signed; ids that must print as
// unsigned are read with Field<uint32_t> by the callers instead.
std::string Int(const std::vector<uint8_t>& R, std::size_t Offset) {
  return std::to_string(Field<int32_t>(R, Offset));
}

// A date-time (days since 1899-12-30) as the local time it stands for.
std::string DateTimeText(double Days, bool WithDate) {
  // Whole milliseconds, rounded to the nearest. The cast cuts toward zero, so the half is added
  // away from zero, with the sign of Days. Without it a time stored as a binary fraction could
  // print one millisecond early.
  const long long Ms = static_cast<long long>(Days * 86400000.0 + (Days < 0 ? -0.5 : 0.5));
  // Floor division, also below zero, where plain division would round up toward zero. For Days =
  // -0.25, Ms is -21600000 and Day becomes -1, which leaves 64800000 ms in the day, or 18:00. The
  // remainder thus stays between 0 and 86399999 and the clock fields below are not negative.
  long long Day = Ms >= 0 ? Ms / 86400000 : -((-Ms + 86399999) / 86400000);
  // The part of the day already passed, in milliseconds. It must be taken from the floored Day,
  // not with the % operator on Ms, which would give a negative result for negative times.
  const long long InDay = Ms - Day * 86400000;
  // Civil date of a day count from 1970-01-01.
  long long Z = Day - 25569 + 719468;
  // Z counts days from 0000-03-01: 25569 is the day number of 1970-01-01 in this scale, and 719468
  // days lie between that March and 1970. Starting the year in March puts the leap day at its end.
  // The calendar repeats every 146097 days (400 years), and the subtraction for negative Z makes
  // this division a floor too. For 1970-01-01 Z is 719468 and Era is 4.
  const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  // Day within the 400-year cycle, from 0 to 146096. In the 1970-01-01 example it is 719468 -
  // 584388 = 135080.
  const long long Doe = Z - Era * 146097;
  // Year within the cycle, 0 to 399. The corrections take out the leap days before dividing by
  // 365: here (135080 - 92 + 3 - 0) / 365 = 369.
  const long long Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  // Day within the year that starts on 1 March, counted from 0: 135080 - (134685 + 92 - 3) = 306.
  const long long Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  // Month counted from March as 0. The months from March on follow a 153-day pattern for each
  // five, which this integer formula reproduces: Doy 306 gives 1532 / 153 = 10, which is January.
  const long long Mp = (5 * Doy + 2) / 153;
  // Subtracts the days of the months before Mp: 306 - 1532 / 5 + 1 = 1, the first of the month.
  const long long D = Doy - (153 * Mp + 2) / 5 + 1;
  // Back to calendar numbering: 0 to 9 become March to December, 10 and 11 become January and
  // February.
  const long long M = Mp < 10 ? Mp + 3 : Mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year: 369
  // + 1600 + 1 = 1970.
  const long long Y = Yoe + Era * 400 + (M <= 2 ? 1 : 0);
  char Text[96];
  // The short form leaves the milliseconds off without rounding to the second, so 12:00:00.999
  // shows as 12:00:00. The modulo steps work because InDay is below one day, which also keeps the
  // hour below 24.
  if (WithDate)
    std::snprintf(Text, sizeof Text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03lld", Y, M, D,
                  InDay / 3600000, InDay / 60000 % 60, InDay / 1000 % 60, InDay % 1000);
  else
    std::snprintf(Text, sizeof Text, "%02lld:%02lld:%02lld", InDay / 3600000, InDay / 60000 % 60,
                  InDay / 1000 % 60);
  return Text;
}

// Text marks a value as a string. It does not alter the value here; FormatFields uses it to decide
// on the quotes. Fields keep the order in which they are added, and that order is what a trace
// line shows.
void Add(tFields& Fields, const char* Key, std::string Value, bool Text = false) {
  Fields.push_back(tField{Key, std::move(Value), Text});
}

// For signed 32-bit fields only. Wider, unsigned or single-byte values are converted by the caller
// and passed to Add.
void AddInt(tFields& Fields, const char* Key, const std::vector<uint8_t>& R, std::size_t Offset) {
  Add(Fields, Key, Int(R, Offset));
}

// Width is the size of the field in the record, terminator included; TextField cuts the text at
// the first zero byte. The value is added as a string, so it prints in quotes even when it holds
// only digits or is empty.
void AddText(tFields& Fields, const char* Key, const std::vector<uint8_t>& R, std::size_t Offset,
             std::size_t Width) {
  Add(Fields, Key, TextField(R, Offset, Width), true);
}

// The start of each tariff reply's trace: the 64-bit session at 16, then the error at 24 only if
// the flag at 28 is set. A successful reply therefore has no "failed" or "error" key at all,
// rather than keys with zero. Callers add their own fields after these.
void TarHeader(tFields& F, const std::vector<uint8_t>& R) {
  Add(F, "tar_session", std::to_string(Field<int64_t>(R, 16)));
  if (Field<int32_t>(R, 28) != 0) {
    Add(F, "failed", "1");
    AddInt(F, "error", R, 24);
  }
}

// The text of the plug-in request's data after its tag byte.
std::string PluginId(const std::vector<uint8_t>& R) {
  // The length at 69 counts the tag byte and the offset at 73 counts from the start of the record.
  // With length 5 and offset 77 the text is the four bytes 78 to 81.
  const int32_t Length = Field<int32_t>(R, 69);
  const int32_t Offset = Field<int32_t>(R, 73);
  // The whole block must lie inside the record before its bytes are touched. A length of 1 is a
  // tag with no text, and it gives the same empty result as a block that does not fit. Negative
  // values are refused before the offset is converted to an unsigned size.
  if (Length > 1 && Offset >= 0 && static_cast<std::size_t>(Offset) + Length <= R.size())
    return Cp1251ToUtf8(
        std::string(reinterpret_cast<const char*>(R.data() + Offset + 1), Length - 1));
  return {};
}

// Lists the 16-bit codes that start at offset 12, at most 32 of them. The codes 5, 3, -1 give
// "5,3".
std::string Tones(const std::vector<uint8_t>& R) {
  std::string Codes;
  for (int I = 0; I < 32; ++I) {
    const int16_t Tone = Field<int16_t>(R, 12 + 2 * I);
    // -1 ends the list when fewer than 32 codes are used, so whatever follows it in the array is
    // not shown.
    if (Tone == -1) break;
    Codes += (Codes.empty() ? "" : ",") + std::to_string(Tone);
  }
  return Codes;
}

// The command keys of the trace, by code; CommandFields gives them in this
// order (some only when the record holds them).
const std::map<uint32_t, std::vector<std::string>>& TraceKeys() {
  // These lists must be kept in step with CommandFields by hand: same spelling, same order. A
  // listed key may be absent from a given trace. TarAuthorize names both "pin" and "account", of
  // which one record yields at most one, and "state" appears only when the published text holds
  // it.
  static const std::map<uint32_t, std::vector<std::string>> kKeys = {
      {cmd::kGetParam, {"number", "buffer_size"}},
      {cmd::kStartTimer, {"mode", "interval_ms", "timer"}},
      {cmd::kKillTimer, {"timer"}},
      {cmd::kPluginRequest, {"plugin", "id"}},
      {cmd::kPublishSessionInfo, {"state"}},
      {cmd::kSendRedirectResult, {"result", "redirect_id"}},
      {cmd::kSessionCmd09, {"redirect_id"}},
      {cmd::kRequest50003, {"value"}},
      {cmd::kChanRelease, {"node"}},
      {cmd::kChanCmd02, {"node"}},
      {cmd::kChanCmd03, {"node"}},
      {cmd::kChanCmd08, {"node"}},
      {cmd::kChanDisconnect, {"node", "cause"}},
      {cmd::kChanConnect, {"node", "second_node"}},
      {cmd::kChanCmd0B, {"node", "second_node"}},
      {cmd::kChanPlay, {"node", "tones"}},
      {cmd::kChanMakeCall, {"call_node", "number", "aon_index", "category", "root"}},
      {cmd::kChanDial, {"node", "number", "aon_index", "category"}},
      {cmd::kChanBridge, {"node", "bridge_to", "number"}},
      {cmd::kTarOpenSession, {"call_node", "number", "calling"}},
      {cmd::kTarAuthorize, {"kind", "pin", "account"}},
      {cmd::kTarGetEntranceEntry, {"number"}},
      {cmd::kTarCreateMTRService, {"tariff_number", "dial", "out_node"}},
      {cmd::kTarStartService, {"service", "at"}},
      {cmd::kTarFixService, {"service", "talked_s"}},
      {cmd::kTarCloseService, {"service", "billed_s", "cause"}},
      {cmd::kTarCloseSession, {"tar_session", "digits"}},
  };
  return kKeys;
}

// ---- Whole records ----

enum class tKind { Int, Hex, Int64, Byte, Time, Text, Tones, Raw, Money, Data };
// One field of a record for Decode. Width is the member's size in bytes; a Data entry has width 0
// because it runs to the end of the record, however long that is. For Data, the key also selects
// how DataText reads the bytes.
struct tLayoutEntry {
  uint32_t Offset;
  uint32_t Width;
  tKind Kind;
  const char* Key;
};
using tLayout = std::vector<tLayoutEntry>;

// Takes offset and width from the record struct itself, so a layout follows the struct when a
// member moves or grows. Kind is still chosen by hand and has to suit the member's type. The macro
// is undefined after the last layout.
#define ENTRY(Type, Member, Kind, Key) \
  tLayoutEntry { offsetof(Type, Member), sizeof(Type::Member), tKind::Kind, Key }

// Head is taken by value on purpose: the callers pass the shared TarHead(), and appending to it
// directly would add one record's fields to each layout built later.
tLayout With(tLayout Head, const tLayout& Rest) {
  Head.insert(Head.end(), Rest.begin(), Rest.end());
  return Head;
}

// Common to the tariff layouts, which append their own entries to it. Being a function-local
// static, it is built before the first layout that copies it, whatever the order of use. It also
// serves alone for tariff requests of which only the head is described.
const tLayout& TarHead() {
  static const tLayout kHead = {
      ENTRY(tTarHeader, Mode, Int, "mode"), ENTRY(tTarHeader, TarSessionID, Int64, "tar_session"),
      ENTRY(tTarHeader, ErrorCode, Int, "error"), ENTRY(tTarHeader, Failed, Int, "failed"),
      ENTRY(tTarHeader, ProcTime, Int, "proc_time")};
  return kHead;
}

// The layouts of the command records; a reply message that carries its
// request's record is read with the request's layout.
const tLayout* CommandLayout(uint32_t Code) {
  // Entries in a layout must stand in rising offset order, since Decode goes forward only and
  // passes over an entry that starts before the point it has reached. Bytes between entries need
  // no entry of their own; Decode prints them raw. The layouts are statics, so the returned
  // pointers stay valid for the rest of the program.
  static const tLayout kParam = {ENTRY(tParamQuery, Number, Int, "number"),
                                 ENTRY(tParamQuery, Buffer, Hex, "buffer"),
                                 ENTRY(tParamQuery, BufferSize, Int, "buffer_size")};
  static const tLayout kLog = {ENTRY(tLogRec, DateTime, Time, "time"),
                               ENTRY(tLogRec, Line, Text, "line")};
  // Starting and killing a timer use the same record, so a kill also shows the mode and interval
  // fields, which CommandFields leaves out of the trace.
  static const tLayout kTimer = {ENTRY(tTimerRec, Periodic, Byte, "periodic"),
                                 ENTRY(tTimerRec, Interval, Int, "interval_ms"),
                                 ENTRY(tTimerRec, TimerId, Int, "timer")};
  // Shared by seven channel commands. The second value is labelled "second" for each of them,
  // although CommandFields calls it "cause" for ChanDisconnect and "second_node" for ChanConnect
  // and ChanCmd0B.
  static const tLayout kChan = {ENTRY(tChanCmdRec, Node, Int, "node"),
                                ENTRY(tChanCmdRec, Argument, Int, "second")};
  // The same record type as kChan, read further to the tone list and the flag behind it.
  static const tLayout kPlay = {
      ENTRY(tChanCmdRec, Node, Int, "node"), ENTRY(tChanCmdRec, Argument, Int, "second"),
      ENTRY(tChanCmdRec, Codes, Tones, "tones"), ENTRY(tChanCmdRec, Flag, Byte, "flag")};
  // Also used for the OnChanMakeCall reply, which is why a command's layout holds the result
  // fields: status, error and out_node.
  static const tLayout kMakeCall = {ENTRY(tMakeCallRec, CallNode, Int, "call_node"),
                                    ENTRY(tMakeCallRec, CallerValue, Int, "caller_value"),
                                    ENTRY(tMakeCallRec, Status, Int, "status"),
                                    ENTRY(tMakeCallRec, ErrorCode, Hex, "error"),
                                    ENTRY(tMakeCallRec, OutNode, Int, "out_node"),
                                    ENTRY(tMakeCallRec, AONIndex, Int, "aon_index"),
                                    ENTRY(tMakeCallRec, Category, Int, "category"),
                                    ENTRY(tMakeCallRec, Number, Text, "number"),
                                    ENTRY(tMakeCallRec, Flag101, Byte, "flag101"),
                                    ENTRY(tMakeCallRec, Flag102, Byte, "flag102"),
                                    ENTRY(tMakeCallRec, CallRootName, Text, "root")};
  static const tLayout kDial = {
      ENTRY(tChanDialRec, Node, Int, "node"), ENTRY(tChanDialRec, AONIndex, Int, "aon_index"),
      ENTRY(tChanDialRec, Category, Int, "category"), ENTRY(tChanDialRec, Number, Text, "number")};
  static const tLayout kBridge = {ENTRY(tChanBridgeRec, Node, Int, "node"),
                                  ENTRY(tChanBridgeRec, BridgeTo, Int, "bridge_to"),
                                  ENTRY(tChanBridgeRec, Number, Text, "number")};
  static const tLayout kCmd0E = {ENTRY(tChanCmd0ERec, Node, Int, "node"),
                                 ENTRY(tChanCmd0ERec, Text, Text, "text")};
  // The last entry starts where the fixed struct ends, so the packed variables show as one block
  // of whatever length the record has.
  static const tLayout kRedirect = {
      ENTRY(tRedirectRec, TextOffset, Int, "text_offset"),
      ENTRY(tRedirectRec, TextLength, Int, "text_length"),
      ENTRY(tRedirectRec, Value12, Int, "value12"),
      ENTRY(tRedirectRec, TarSessionID, Int64, "tar_session"),
      ENTRY(tRedirectRec, TarSessionData, Int, "tar_session_data"),
      ENTRY(tRedirectRec, Flag28, Byte, "flag28"),
      ENTRY(tRedirectRec, Flag29, Byte, "flag29"),
      ENTRY(tRedirectRec, SrcServiceID, Int, "src_service"),
      ENTRY(tRedirectRec, SrcScenarioID, Int, "src_scenario"),
      ENTRY(tRedirectRec, RecServiceID, Int, "rec_service"),
      ENTRY(tRedirectRec, RecScenarioID, Int, "rec_scenario"),
      ENTRY(tRedirectRec, RedirectID, Int, "redirect_id"),
      tLayoutEntry{sizeof(tRedirectRec), 0, tKind::Data, "variables"}};
  static const tLayout kRedirectResult = {
      ENTRY(tRedirectResultRec, Result, Byte, "result"),
      ENTRY(tRedirectResultRec, RedirectID, Int, "redirect_id")};
  static const tLayout kCmd09 = {ENTRY(tSessionCmd09Rec, MinusOne, Int, "value4"),
                                 ENTRY(tSessionCmd09Rec, RedirectID, Int, "redirect_id"),
                                 ENTRY(tSessionCmd09Rec, Zero, Int, "value12"),
                                 ENTRY(tSessionCmd09Rec, RecordLength, Int, "value16")};
  static const tLayout kPlugin = {ENTRY(tPluginMsg, Name, Text, "plugin"),
                                  ENTRY(tPluginMsg, DataLength, Int, "data_length"),
                                  ENTRY(tPluginMsg, DataOffset, Int, "data_offset"),
                                  tLayoutEntry{sizeof(tPluginMsg), 0, tKind::Data, "data"}};
  // The record is only the four-byte size followed by text, so a single Data entry covers it.
  static const tLayout kInfo = {tLayoutEntry{4, 0, tKind::Data, "text"}};
  static const tLayout k50003 = {ENTRY(tRequest50003Rec, Value, Int, "value"),
                                 ENTRY(tRequest50003Rec, Answer, Int, "answer")};
  static const tLayout kAuxText = {ENTRY(tAuxTextRec, Value, Int, "value"),
                                   ENTRY(tAuxTextRec, Text, Text, "text"),
                                   ENTRY(tAuxTextRec, SecondValue, Int, "second_value")};
  static const tLayout kAuxValues = {ENTRY(tAuxValuesRec, Value1, Int, "value1"),
                                     ENTRY(tAuxValuesRec, Value2, Int, "value2")};
  static const tLayout kOpen =
      With(TarHead(), {ENTRY(tTarOpenSessionRec, Time, Time, "time"),
                       ENTRY(tTarOpenSessionRec, CallNode, Int, "call_node"),
                       ENTRY(tTarOpenSessionRec, CallingNumber, Text, "calling"),
                       ENTRY(tTarOpenSessionRec, Param10, Int, "param10"),
                       ENTRY(tTarOpenSessionRec, Param6, Int, "param6"),
                       ENTRY(tTarOpenSessionRec, InNumber, Text, "number"),
                       ENTRY(tTarOpenSessionRec, Param9, Int, "param9"),
                       ENTRY(tTarOpenSessionRec, Param29, Int, "param29"),
                       ENTRY(tTarOpenSessionRec, TarSessionData, Int, "session_data"),
                       ENTRY(tTarOpenSessionRec, NumberA, Text, "number_a"),
                       ENTRY(tTarOpenSessionRec, Param5, Int, "param5")});
  // The last two entries lie behind the fixed struct and have no member to take an offset from.
  // The text is 65 bytes wide, and the integer follows it directly. CommandFields reads the same
  // text at 133, which puts the integer at 133 + 65 = 198, as its key says.
  static const tLayout kAuthorize =
      With(TarHead(), {ENTRY(tTarAuthorizeRec, Time, Time, "time"),
                       ENTRY(tTarAuthorizeRec, Value56, Int, "value56"),
                       ENTRY(tTarAuthorizeRec, Value60, Int, "value60"),
                       ENTRY(tTarAuthorizeRec, Kind, Int, "kind"),
                       ENTRY(tTarAuthorizeRec, BlockLength, Int, "block_length"),
                       ENTRY(tTarAuthorizeRec, BlockOffset, Int, "block_offset"),
                       tLayoutEntry{sizeof(tTarAuthorizeRec), 65, tKind::Text, "pin_or_account"},
                       tLayoutEntry{sizeof(tTarAuthorizeRec) + 65, 4, tKind::Int, "value198"}});
  // Serves both the request, which brings the number, and its reply, from which MessageFields
  // takes the three prefixes.
  static const tLayout kEntrance =
      With(TarHead(), {ENTRY(tTarGetEntranceEntryRec, TarSessionData, Int, "session_data"),
                       ENTRY(tTarGetEntranceEntryRec, Number, Text, "number"),
                       ENTRY(tTarGetEntranceEntryRec, EntrancePrefix, Text, "prefix"),
                       ENTRY(tTarGetEntranceEntryRec, OutPrefix, Text, "out_prefix"),
                       ENTRY(tTarGetEntranceEntryRec, TarifPrefix, Text, "tariff_prefix")});
  static const tLayout kCreate =
      With(TarHead(), {ENTRY(tTarCreateMTRServiceRec, Value48, Int, "value48"),
                       ENTRY(tTarCreateMTRServiceRec, Value52, Int, "value52"),
                       ENTRY(tTarCreateMTRServiceRec, Time, Time, "time"),
                       ENTRY(tTarCreateMTRServiceRec, TarifNumber, Text, "tariff_number"),
                       ENTRY(tTarCreateMTRServiceRec, OutNode, Int, "out_node"),
                       ENTRY(tTarCreateMTRServiceRec, ServiceID, Int, "service"),
                       ENTRY(tTarCreateMTRServiceRec, FixPeriod, Int, "fix_period"),
                       ENTRY(tTarCreateMTRServiceRec, TermTime, Time, "term_time"),
                       ENTRY(tTarCreateMTRServiceRec, Amount, Int, "granted"),
                       ENTRY(tTarCreateMTRServiceRec, NumberToDial, Text, "dial")});
  static const tLayout kStart =
      With(TarHead(), {ENTRY(tTarStartServiceRec, ServiceID, Int, "service"),
                       ENTRY(tTarStartServiceRec, Time, Time, "time"),
                       ENTRY(tTarStartServiceRec, OutNode, Int, "out_node"),
                       ENTRY(tTarStartServiceRec, Value64, Int, "value64"),
                       ENTRY(tTarStartServiceRec, Time68, Time, "time68"),
                       ENTRY(tTarStartServiceRec, Value76, Int, "value76"),
                       ENTRY(tTarStartServiceRec, TarifNumber, Text, "tariff_number"),
                       ENTRY(tTarStartServiceRec, TermTime, Time, "term_time"),
                       ENTRY(tTarStartServiceRec, Amount, Int, "granted")});
  static const tLayout kFix =
      With(TarHead(), {ENTRY(tTarFixServiceRec, ServiceID, Int, "service"),
                       ENTRY(tTarFixServiceRec, Duration, Int, "talked_s"),
                       ENTRY(tTarFixServiceRec, Time, Time, "time"),
                       ENTRY(tTarFixServiceRec, Value64, Byte, "value64"),
                       ENTRY(tTarFixServiceRec, Time65, Time, "time65"),
                       ENTRY(tTarFixServiceRec, TermTime, Time, "term_time"),
                       ENTRY(tTarFixServiceRec, Amount, Int, "granted"),
                       ENTRY(tTarFixServiceRec, Value1138, Int, "value1138")});
  static const tLayout kCloseService =
      With(TarHead(), {ENTRY(tTarCloseServiceRec, ServiceID, Int, "service"),
                       ENTRY(tTarCloseServiceRec, Duration, Int, "billed_s"),
                       ENTRY(tTarCloseServiceRec, Time, Time, "time"),
                       ENTRY(tTarCloseServiceRec, Reason, Int, "cause"),
                       ENTRY(tTarCloseServiceRec, Value68, Int, "value68"),
                       ENTRY(tTarCloseServiceRec, Payment, Money, "payment"),
                       ENTRY(tTarCloseServiceRec, Currency, Int, "currency"),
                       ENTRY(tTarCloseServiceRec, AnswerTime, Time, "answer_time"),
                       ENTRY(tTarCloseServiceRec, CloseTime, Time, "close_time")});
  static const tLayout kCloseSession =
      With(TarHead(), {ENTRY(tTarCloseSessionRec, Time, Time, "time"),
                       ENTRY(tTarCloseSessionRec, Value56, Int, "value56"),
                       ENTRY(tTarCloseSessionRec, Value60, Int, "value60"),
                       ENTRY(tTarCloseSessionRec, DialedDigits, Text, "digits")});
  // The layouts above are all built on the first call, whichever code is asked for; later calls
  // only run this switch.
  switch (Code) {
    case cmd::kGetParam:
      return &kParam;
    case cmd::kWriteLog:
      return &kLog;
    case cmd::kStartTimer:
    case cmd::kKillTimer:
      return &kTimer;
    case cmd::kChanRelease:
    case cmd::kChanCmd02:
    case cmd::kChanCmd03:
    case cmd::kChanDisconnect:
    case cmd::kChanConnect:
    case cmd::kChanCmd08:
    case cmd::kChanCmd0B:
      return &kChan;
    case cmd::kChanPlay:
      return &kPlay;
    case cmd::kChanMakeCall:
      return &kMakeCall;
    case cmd::kChanDial:
      return &kDial;
    case cmd::kChanBridge:
      return &kBridge;
    case cmd::kChanCmd0E:
      return &kCmd0E;
    case cmd::kRedirectCall:
      return &kRedirect;
    case cmd::kSendRedirectResult:
      return &kRedirectResult;
    case cmd::kSessionCmd09:
      return &kCmd09;
    case cmd::kPluginRequest:
      return &kPlugin;
    case cmd::kPublishSessionInfo:
      return &kInfo;
    case cmd::kRequest50003:
      return &k50003;
    case cmd::kAuxRequest1:
    case cmd::kAuxRequest3:
      return &kAuxText;
    case cmd::kAuxRequest2:
    case cmd::kAuxRequest4:
      return &kAuxValues;
    case cmd::kTarOpenSession:
      return &kOpen;
    case cmd::kTarAuthorize:
      return &kAuthorize;
    // TarRequest1A is read with the same layout as TarGetEntranceEntry.
    case cmd::kTarGetEntranceEntry:
    case cmd::kTarRequest1A:
      return &kEntrance;
    case cmd::kTarCreateMTRService:
      return &kCreate;
    case cmd::kTarStartService:
      return &kStart;
    case cmd::kTarFixService:
      return &kFix;
    case cmd::kTarCloseService:
      return &kCloseService;
    case cmd::kTarCloseSession:
      return &kCloseSession;
    // For these only the tariff head is named. Decode prints the rest of the record as raw bytes
    // after it, so nothing is hidden.
    case cmd::kTarRequest03:
    case cmd::kTarRequest04:
    case cmd::kTarRequest15:
    case cmd::kTarRequest1B:
    case cmd::kTarRequest64:
      return &TarHead();
    // No layout is not an error: Decode then shows everything after the size field as raw bytes.
    // The same answer comes back through MessageLayout for unknown tariff replies.
    default:
      return nullptr;
  }
}

// Layouts of the messages that have a record of their own. Messages that carry a request's record
// back are passed on to CommandLayout, so the two directions cannot drift apart.
const tLayout* MessageLayout(uint32_t Code) {
  static const tLayout kTimer = {ENTRY(tTimerMsg, TimerId, Int, "timer")};
  // Shared by eight channel messages. If a record stops before one of these fields, Decode says so
  // instead of reading on.
  static const tLayout kNode = {ENTRY(tChanNodeMsg, Node, Int, "node"),
                                ENTRY(tChanNodeMsg, Value, Int, "value"),
                                ENTRY(tChanNodeMsg, HoldFlag, Byte, "hold_flag")};
  static const tLayout kPair = {ENTRY(tChanPairMsg, Node, Int, "node"),
                                ENTRY(tChanPairMsg, OtherNode, Int, "second_node")};
  static const tLayout kError = {ENTRY(tChanErrorMsg, Node, Int, "node"),
                                 ENTRY(tChanErrorMsg, Error, Hex, "error")};
  static const tLayout kDigit = {ENTRY(tChanDigitMsg, Node, Int, "node"),
                                 ENTRY(tChanDigitMsg, Digit, Int, "digit"),
                                 ENTRY(tChanDigitMsg, Kind, Int, "kind")};
  static const tLayout kCallInfo = {ENTRY(tChanCallInfoMsg, Node, Int, "node"),
                                    ENTRY(tChanCallInfoMsg, Number, Text, "number"),
                                    ENTRY(tChanCallInfoMsg, CallRootName, Text, "root")};
  static const tLayout kAon = {ENTRY(tChanAONMsg, Number, Text, "aon")};
  // The key "items" on the Data entry is more than a label: DataText compares against it to walk
  // the batch. Renaming it would make the batch print as plain text.
  static const tLayout kBatch = {ENTRY(tMessageBatchMsg, Count, Int, "items"),
                                 ENTRY(tMessageBatchMsg, FirstItem, Int, "first_item"),
                                 tLayoutEntry{sizeof(tMessageBatchMsg), 0, tKind::Data, "items"}};
  switch (Code) {
    case msg::kTimer:
      return &kTimer;
    case msg::kChanHolded:
    case msg::kChanEvent04:
    case msg::kChanOffline:
    case msg::kChanDialing:
    case msg::kChanBusy:
    case msg::kChanFree:
    case msg::kChanAnswer:
    case msg::kChanReady:
      return &kNode;
    case msg::kChanConnected:
    case msg::kChanBridged:
      return &kPair;
    case msg::kChanError:
      return &kError;
    case msg::kChanDigit:
      return &kDigit;
    case msg::kChanIncomingCall:
      return &kCallInfo;
    case msg::kChanAON:
      return &kAon;
    case msg::kMessageBatch:
      return &kBatch;
    case msg::kChanMakeCall:
      return CommandLayout(cmd::kChanMakeCall);
    case msg::kPluginReply:
      return CommandLayout(cmd::kPluginRequest);
    case msg::kRedirectIn:
      return CommandLayout(cmd::kRedirectCall);
    default:
      // A tariff reply has 0x1004 in its high half and its request has 0x2004, with the same low
      // half. Code 0x1004001A is therefore looked up as 0x2004001A. New tariff pairs that keep to
      // this numbering need only a command layout.
      if ((Code >> 16) == 0x1004) return CommandLayout(0x20040000u | (Code & 0xFFFFu));
      return nullptr;
  }
}

#undef ENTRY

// Makes text fit on one line. Limit counts bytes of the shown text, not characters, and is tested
// before each byte is added, so a mark of several bytes can carry the result slightly past it.
std::string Printable(const std::string& Text, std::size_t Limit) {
  std::string Shown;
  for (char C : Text) {
    if (Shown.size() >= Limit) return Shown + "…";
    // Dropped so that a CR LF pair shows as one line mark instead of two.
    if (C == '\r') continue;
    // The cast to unsigned char matters: where char is signed, the bytes of multi-byte UTF-8
    // characters are negative, would count as below 0x20 and would be replaced by dots.
    Shown += C == '\n' ? std::string(" ⏎ ")
                       : (static_cast<unsigned char>(C) < 0x20 ? "·" : std::string(1, C));
  }
  return Shown;
}

// Offset + Count must not pass the end of R; the Gap step in Decode cuts the range before calling.
// Two bytes 1 and 2 give "2 bytes: 01 02", and three zero bytes give "3 bytes, zero".
std::string RawBytes(const std::vector<uint8_t>& R, std::size_t Offset, std::size_t Count) {
  const bool Zero =
      std::all_of(R.begin() + Offset, R.begin() + Offset + Count, [](uint8_t B) { return B == 0; });
  std::string Text = std::to_string(Count) + (Count == 1 ? " byte" : " bytes");
  if (Zero) return Text + ", zero";
  Text += ":";
  // At most 16 bytes are written out. The count in front is still the full one, and the mark at
  // the end shows that more follow.
  for (std::size_t I = 0; I < Count && I < 16; ++I) {
    // Exactly a space, two hex digits and the terminator. The source is a single byte, so two
    // digits are enough.
    char Byte[4];
    std::snprintf(Byte, sizeof Byte, " %02X", R[Offset + I]);
    Text += Byte;
  }
  return Count > 16 ? Text + " …" : Text;
}

// The packed variables or the batch items: what follows a head.
std::string DataText(const char* Key, const std::vector<uint8_t>& R, std::size_t Offset) {
  // For a batch the position comes from the record's own head, not from Offset: the item count is
  // at 12 and the offset of the first item, from the start of the record, is at 16.
  if (std::string(Key) == "items") {
    std::string Text;
    const uint32_t Count = Field<uint32_t>(R, 12);
    std::size_t At = Field<uint32_t>(R, 16);
    // Three limits: the stated count, 16 items to keep the line readable, and 24 bytes left in the
    // record at the item's start, which covers the 16 bytes read here. A count larger than the
    // record can hold thus ends the walk early.
    for (uint32_t I = 0; I < Count && I < 16 && At + 24 <= R.size(); ++I) {
      // An item opens with its own length, then the message code and two context values. The
      // length is the step to the next item: a first item at 20 with length 40 puts the second at
      // 60.
      const uint32_t Length = Field<uint32_t>(R, At);
      Text += (Text.empty() ? "" : "; ") + MessageName(Field<uint32_t>(R, At + 4)) +
              " context=" + Int(R, At + 8) + "," + Int(R, At + 12);
      // With length 0 the walk would stay on the same item and print it again until a limit
      // stopped it. The item itself has already been added.
      if (Length == 0) break;
      At += Length;
    }
    return Text.empty() ? "none" : Text;
  }
  // Offset must be inside R, which Decode checks first. The size given is that of the whole block,
  // while the text stops at the first zero byte: "abc" followed by seven zero bytes shows as 10
  // bytes "abc".
  const std::string Bytes(reinterpret_cast<const char*>(R.data() + Offset), R.size() - Offset);
  return std::to_string(Bytes.size()) + " bytes \"" +
         Printable(Cp1251ToUtf8(Bytes.substr(0, Bytes.find('\0'))), 160) + "\"";
}

// Reads at the entry's offset without a size check of its own for single bytes, so Decode calls it
// only after making sure that the entry fits in the record.
std::string EntryValue(const tLayoutEntry& Entry, const std::vector<uint8_t>& R) {
  switch (Entry.Kind) {
    case tKind::Int:
      // An Int entry can name a member that is not four bytes wide; its first byte is then shown
      // as the value.
      return Entry.Width == 4 ? Int(R, Entry.Offset) : std::to_string(R[Entry.Offset]);
    case tKind::Hex:
      return ShortHex(Field<uint32_t>(R, Entry.Offset));
    case tKind::Int64:
      return std::to_string(Field<int64_t>(R, Entry.Offset));
    case tKind::Byte:
      return std::to_string(R[Entry.Offset]);
    case tKind::Time: {
      const double Days = Field<double>(R, Entry.Offset);
      // Zero is shown as plain 0, since formatting it would print 1899-12-30 00:00:00.000 and look
      // like a real time.
      return Days == 0 ? "0" : DateTimeText(Days, true);
    }
    case tKind::Text:
      return "\"" + TextField(R, Entry.Offset, Entry.Width) + "\"";
    case tKind::Tones: {
      // Tones reads from its own fixed offset, not from the entry, so this kind suits only a
      // record with its codes at 12.
      const std::string List = Tones(R);
      return List.empty() ? "none" : List;
    }
    // Stored as a 64-bit count of ten-thousandths: 12345 shows as 1.2345. MessageFields formats
    // the payment of a closed service in the same way.
    case tKind::Money: {
      char Text[48];
      std::snprintf(Text, sizeof Text, "%.4f",
                    static_cast<double>(Field<int64_t>(R, Entry.Offset)) / 10000.0);
      return Text;
    }
    case tKind::Raw:
    case tKind::Data:
      break;
  }
  return {};
}

// Prints a heading and then one line for each field or unnamed run of bytes, each starting with
// "@" and its offset. With four-byte fields at 4 and 12 in a 20-byte record, the lines are @4
// field, @8 four raw bytes, @12 field and @16 four raw bytes. Layout may be null.
std::vector<std::string> Decode(const std::string& Name, uint32_t Code, const tLayout* Layout,
                                const std::vector<uint8_t>& R) {
  std::vector<std::string> Lines;
  // The size the record states about itself, which goes into the heading. All bounds below use
  // R.size(), the number of bytes really held, so a wrong stated size does not affect the reading.
  const uint32_t Size = Field<uint32_t>(R, 0);
  Lines.push_back(Name + " " + Hex(Code) +
                  (R.empty() ? ", no record" : ", record of " + std::to_string(Size) + " bytes"));
  // Too short to hold even the size field, so there is nothing to decode after the heading.
  if (R.size() < 4) return Lines;
  // At is the first byte not yet accounted for. It starts behind the size field, which the heading
  // has already shown, and only moves forward.
  std::size_t At = 4;
  // Accounts for the bytes from At up to Until as raw data. Until is cut to the end of the record,
  // which is what keeps RawBytes in range, and nothing is printed when the range is empty.
  auto Gap = [&](std::size_t Until) {
    Until = std::min(Until, R.size());
    if (Until > At) Lines.push_back("@" + std::to_string(At) + " " + RawBytes(R, At, Until - At));
    At = std::max(At, Until);
  };
  if (Layout)
    for (const tLayoutEntry& Entry : *Layout) {
      // Skips an entry that starts inside bytes already printed, so no byte is reported twice.
      // This is also what drops entries written out of offset order.
      if (Entry.Offset < At) continue;
      Gap(Entry.Offset);
      // Data takes everything to the end of the record, so it must be the last entry of a layout:
      // the loop ends here. When the record stops exactly at its head there is no data and no line
      // for it.
      if (Entry.Kind == tKind::Data) {
        if (Entry.Offset < R.size())
          Lines.push_back("@" + std::to_string(Entry.Offset) + " " + Entry.Key + " = " +
                          DataText(Entry.Key, R, Entry.Offset));
        At = R.size();
        break;
      }
      // The field does not fit whole. It is reported by name, and At goes to the end, so the part
      // of it that is present is not printed raw. Later entries lie further on and are not tried.
      if (Entry.Offset + Entry.Width > R.size()) {
        Lines.push_back("@" + std::to_string(Entry.Offset) + " " + Entry.Key +
                        ": past the record's end");
        At = R.size();
        break;
      }
      Lines.push_back("@" + std::to_string(Entry.Offset) + " " + Entry.Key + " = " +
                      EntryValue(Entry, R));
      At = Entry.Offset + Entry.Width;
    }
  // Bytes behind the last known field. Without a layout this is the whole record after its size;
  // after a Data entry or a field cut short it prints nothing.
  Gap(R.size());
  return Lines;
}

}  // namespace

// Text ends at the first zero byte, at Width or at the end of the record, whichever comes first,
// so a full field without a terminator is fine. With offset 8, width 65 and a 20-byte record, at
// most 12 bytes are looked at. Passing the record's size as Width means "to the end".
std::string TextField(const std::vector<uint8_t>& Record, std::size_t Offset, std::size_t Width) {
  if (Offset >= Record.size()) return {};
  const std::size_t Limit = std::min(Width, Record.size() - Offset);
  const char* Start = reinterpret_cast<const char*>(Record.data() + Offset);
  return Cp1251ToUtf8(std::string(Start, std::find(Start, Start + Limit, '\0')));
}

// An unlisted code gives its hex text, so the result can be printed without a check and is not
// empty.
std::string MessageName(uint32_t Code) {
  auto Found = Messages().find(Code);
  return Found == Messages().end() ? Hex(Code) : Found->second;
}

std::string CommandName(uint32_t Code) {
  auto Found = Commands().find(Code);
  return Found == Commands().end() ? Hex(Code) : Found->second;
}

// The reverse of CommandName for listed commands. The match is exact, including case, and the hex
// text that CommandName gives for an unlisted code is not understood here.
std::optional<uint32_t> CommandCode(const std::string& Name) {
  for (const auto& [Code, Known] : Commands())
    if (Name == Known) return Code;
  return std::nullopt;
}

// The names come in the order of their codes, not alphabetically, because the table is a map keyed
// by code.
std::vector<std::string> CommandNames() {
  std::vector<std::string> Names;
  for (const auto& [Code, Name] : Commands()) Names.push_back(Name);
  return Names;
}

// Empty for a code with nothing to add, which callers can use to leave the explanation out.
std::string CommandMeaning(uint32_t Code) {
  // What the transit scenario sends them for; the host's own documentation
  // names no more of the numbered commands.
  switch (Code) {
    case cmd::kChanCmd02:
      return "through-connect";
    case cmd::kChanCmd03:
      return "cut off: no time granted";
    case cmd::kChanCmd08:
      return "alerting to the caller";
    case cmd::kChanCmd0B:
      return "ring-back on";
    case cmd::kSessionCmd09:
      return "ask for the message batch";
    case cmd::kRequest50003:
      return "session end report";
    default:
      return {};
  }
}

// Gives, for example, node=5 number="123". No fields give an empty string, and there is no space
// at either end.
std::string FormatFields(const tFields& Fields) {
  std::string Text;
  for (const tField& F : Fields) {
    if (!Text.empty()) Text += ' ';
    Text += F.Key + "=" + (F.Text ? "\"" + F.Value + "\"" : F.Value);
  }
  return Text;
}

// The offsets here and in CommandFields are plain numbers, unlike the ENTRY layouts. A change to a
// record struct moves the layouts by itself but has to be carried over to these numbers by hand. A
// code without a case gives no fields, which is not an error.
tFields MessageFields(uint32_t Code, const std::vector<uint8_t>& R) {
  tFields F;
  switch (Code) {
    case msg::kTimer:
      AddInt(F, "timer", R, 4);
      break;
    case msg::kChanIncomingCall:
      AddInt(F, "node", R, 4);
      AddText(F, "number", R, 8, 65);
      AddText(F, "root", R, 118, 33);
      break;
    case msg::kChanAON:
      // The record's own size is passed as the width, so the number runs to its terminator or to
      // the end of the record.
      AddText(F, "aon", R, 8, R.size());
      break;
    case msg::kChanDigit:
      AddInt(F, "node", R, 4);
      AddInt(F, "digit", R, 8);
      AddInt(F, "kind", R, 12);
      break;
    // Kept apart from the other node messages because its second value is traced, as the cause.
    // DecodeMessage shows that same field under the general key "value".
    case msg::kChanBusy:
      AddInt(F, "node", R, 4);
      AddInt(F, "cause", R, 8);
      break;
    case msg::kChanHolded:
    case msg::kChanEvent04:
    case msg::kChanOffline:
    case msg::kChanDialing:
    case msg::kChanFree:
    case msg::kChanAnswer:
    case msg::kChanReady:
      AddInt(F, "node", R, 4);
      break;
    case msg::kChanConnected:
    case msg::kChanBridged:
      AddInt(F, "node", R, 4);
      AddInt(F, "second_node", R, 8);
      break;
    case msg::kChanError:
      AddInt(F, "node", R, 4);
      Add(F, "error", ShortHex(Field<uint32_t>(R, 8)));
      break;
    case msg::kChanMakeCall:
      // Status 0: the node seized; else why none was.
      AddInt(F, "status", R, 12);
      if (Field<int32_t>(R, 12) == 0)
        AddInt(F, "out_node", R, 20);
      else
        Add(F, "error", ShortHex(Field<uint32_t>(R, 16)));
      break;
    case msg::kPluginReply: {
      AddText(F, "plugin", R, 4, 65);
      const int32_t Length = Field<int32_t>(R, 69);
      const int32_t Offset = Field<int32_t>(R, 73);
      Add(F, "data_length", std::to_string(Length));
      // A served reply is a byte 1, the changed flag and then the setup text, so the flag is one
      // byte behind the data offset: offset 77 puts it at 78. Both bytes must lie in the record.
      // Lengths 1 and 2 are the two short answers. Any other case, such as an offset outside the
      // record, leaves only data_length in the trace.
      if (Length >= 3 && Offset >= 0 && static_cast<std::size_t>(Offset) + 2 <= R.size())
        Add(F, "changed", std::to_string(R[Offset + 1]));
      else if (Length == 1)
        Add(F, "answer", "database failure", true);
      else if (Length == 2)
        Add(F, "answer", "no parameters", true);
      break;
    }
    case msg::kRedirectIn:
      AddInt(F, "redirect_id", R, 46);
      Add(F, "tar_session", std::to_string(Field<int64_t>(R, 16)));
      AddInt(F, "variables_length", R, 8);
      break;
    case msg::kMessageBatch:
      AddInt(F, "items", R, 12);
      break;
    case msg::kTarOpenSession:
      // The shared tariff fields come first in each tariff reply's trace, then the reply's own.
      TarHeader(F, R);
      AddText(F, "number_a", R, 194, 65);
      break;
    case msg::kTarAuthorize:
    case msg::kTarCloseSession:
      TarHeader(F, R);
      break;
    case msg::kTarGetEntranceEntry:
      TarHeader(F, R);
      AddText(F, "prefix", R, 125, 65);
      AddText(F, "out_prefix", R, 194, 65);
      AddText(F, "tariff_prefix", R, 263, 65);
      break;
    case msg::kTarCreateMTRService:
      TarHeader(F, R);
      AddInt(F, "service", R, 1166);
      AddInt(F, "granted", R, 1182);
      AddInt(F, "fix_period", R, 1170);
      break;
    case msg::kTarStartService:
      TarHeader(F, R);
      AddInt(F, "granted", R, 1186);
      break;
    case msg::kTarFixService:
      TarHeader(F, R);
      AddInt(F, "granted", R, 1118);
      break;
    case msg::kTarCloseService: {
      TarHeader(F, R);
      AddInt(F, "service", R, 48);
      char Pay[48];
      // The payment is a 64-bit count of ten-thousandths, so 25000 prints as 2.5000.
      std::snprintf(Pay, sizeof Pay, "%.4f",
                    static_cast<double>(Field<int64_t>(R, 1105)) / 10000.0);
      Add(F, "payment", Pay);
      AddInt(F, "currency", R, 1113);
      break;
    }
    default:
      break;
  }
  return F;
}

// Keys must match TraceKeys in spelling and order, because CommandKeys tells others what to expect
// from this function. The offsets count from the start of the record, with its size field at 0.
tFields CommandFields(uint32_t Code, const std::vector<uint8_t>& R) {
  tFields F;
  switch (Code) {
    case cmd::kGetParam:
      AddInt(F, "number", R, 4);
      AddInt(F, "buffer_size", R, 12);
      break;
    case cmd::kStartTimer:
      // R is indexed directly here, so the size is tested first; a record without the mode byte is
      // shown as one-shot. That single byte at 4 is why the next two fields start at 5 and 9.
      Add(F, "mode", R.size() > 4 && R[4] ? "periodic" : "one-shot");
      AddInt(F, "interval_ms", R, 5);
      Add(F, "timer", std::to_string(Field<uint32_t>(R, 9)));
      break;
    case cmd::kKillTimer:
      Add(F, "timer", std::to_string(Field<uint32_t>(R, 9)));
      break;
    case cmd::kPluginRequest:
      AddText(F, "plugin", R, 4, 65);
      Add(F, "id", PluginId(R), true);
      break;
    case cmd::kPublishSessionInfo: {
      const std::string Text = TextField(R, 4, R.size());
      const std::size_t At = Text.find("State=");
      // The value runs from behind "State=" to the end of that line: in "State=Talk" followed by
      // CR LF, At is 0 and the line end is at 10, so 10 - 0 - 6 = 4 characters are taken. With no
      // line end the count becomes very large and substr stops at the end of the text. Without
      // "State=" no key is added.
      if (At != std::string::npos)
        Add(F, "state", Text.substr(At + 6, Text.find_first_of("\r\n", At) - At - 6), true);
      break;
    }
    case cmd::kSendRedirectResult:
      Add(F, "result", std::to_string(R.size() > 4 ? R[4] : 0));
      AddInt(F, "redirect_id", R, 5);
      break;
    case cmd::kSessionCmd09:
      AddInt(F, "redirect_id", R, 8);
      break;
    case cmd::kRequest50003:
      AddInt(F, "value", R, 4);
      break;
    case cmd::kChanRelease:
    case cmd::kChanCmd02:
    case cmd::kChanCmd03:
    case cmd::kChanCmd08:
      AddInt(F, "node", R, 4);
      break;
    case cmd::kChanDisconnect:
      AddInt(F, "node", R, 4);
      AddInt(F, "cause", R, 8);
      break;
    case cmd::kChanConnect:
    case cmd::kChanCmd0B:
      AddInt(F, "node", R, 4);
      AddInt(F, "second_node", R, 8);
      break;
    case cmd::kChanPlay:
      AddInt(F, "node", R, 4);
      Add(F, "tones", Tones(R));
      break;
    case cmd::kChanMakeCall:
      AddInt(F, "call_node", R, 4);
      AddText(F, "number", R, 32, 69);
      AddInt(F, "aon_index", R, 24);
      AddInt(F, "category", R, 28);
      AddText(F, "root", R, 103, 69);
      break;
    case cmd::kChanDial:
      AddInt(F, "node", R, 4);
      AddText(F, "number", R, 16, 69);
      AddInt(F, "aon_index", R, 8);
      AddInt(F, "category", R, 12);
      break;
    case cmd::kChanBridge:
      AddInt(F, "node", R, 4);
      AddInt(F, "bridge_to", R, 8);
      AddText(F, "number", R, 12, 69);
      break;
    case cmd::kTarOpenSession:
      AddInt(F, "call_node", R, 60);
      AddText(F, "number", R, 109, 65);
      AddText(F, "calling", R, 64, 33);
      break;
    case cmd::kTarAuthorize:
      AddInt(F, "kind", R, 109);
      // The length at 113 says whether a text was sent at all; with 0 neither key appears. Kind 6
      // makes it an account, any other kind a pin. The text itself is read at 133, behind the
      // fixed part of the record.
      if (Field<int32_t>(R, 113) > 0)
        AddText(F, Field<int32_t>(R, 109) == 6 ? "account" : "pin", R, 133, 65);
      break;
    case cmd::kTarGetEntranceEntry:
      AddText(F, "number", R, 56, 65);
      break;
    case cmd::kTarCreateMTRService:
      AddText(F, "tariff_number", R, 64, 69);
      AddText(F, "dial", R, 1190, 65);
      AddInt(F, "out_node", R, 1162);
      break;
    case cmd::kTarStartService:
      AddInt(F, "service", R, 48);
      // Only the time of day is traced; DecodeCommand shows the same field with date and
      // milliseconds.
      Add(F, "at", DateTimeText(Field<double>(R, 52), false));
      break;
    case cmd::kTarFixService:
      AddInt(F, "service", R, 48);
      AddInt(F, "talked_s", R, 52);
      break;
    case cmd::kTarCloseService:
      AddInt(F, "service", R, 48);
      AddInt(F, "billed_s", R, 52);
      AddInt(F, "cause", R, 64);
      break;
    case cmd::kTarCloseSession:
      // The session id is 64 bits wide, so it is read directly; AddInt would keep only 32 of them.
      Add(F, "tar_session", std::to_string(Field<int64_t>(R, 16)));
      AddText(F, "digits", R, 64, 1025);
      break;
    default:
      break;
  }
  return F;
}

// An empty list means that the command has no traced fields. The list is returned as a copy, so
// the caller may change it.
std::vector<std::string> CommandKeys(uint32_t Code) {
  auto Found = TraceKeys().find(Code);
  return Found == TraceKeys().end() ? std::vector<std::string>() : Found->second;
}

// A code with neither name nor layout still gives a full answer: its hex value in place of the
// name and the record as raw bytes.
std::vector<std::string> DecodeMessage(uint32_t Code, const std::vector<uint8_t>& Record) {
  return Decode(MessageName(Code), Code, MessageLayout(Code), Record);
}

std::vector<std::string> DecodeCommand(uint32_t Code, const std::vector<uint8_t>& Record) {
  return Decode(CommandName(Code), Code, CommandLayout(Code), Record);
}

// Names of ITU-T Q.850 release causes, such as 17 for "user busy". A cause that is not listed
// gives an empty string, not its number, so the caller has to print the number itself.
std::string Q850Name(int32_t Cause) {
  static const std::map<int32_t, const char*> kNames = {
      {1, "unallocated number"},
      {3, "no route to destination"},
      {16, "normal call clearing"},
      {17, "user busy"},
      {18, "no user responding"},
      {19, "no answer from user"},
      {21, "call rejected"},
      {27, "destination out of order"},
      {28, "invalid number format"},
      {31, "normal, unspecified"},
      {34, "no circuit/channel available"},
      {38, "network out of order"},
      {41, "temporary failure"},
      {42, "switching equipment congestion"},
      {44, "requested channel not available"},
      {47, "resource unavailable"},
      {57, "bearer capability not authorized"},
      {58, "bearer capability not available"},
      {63, "service or option not available"},
      {79, "service not implemented"},
      {88, "incompatible destination"},
      {91, "invalid transit network selection"},
      {95, "invalid message"},
      {102, "recovery on timer expiry"},
      {111, "protocol error"},
      {127, "interworking"},
  };
  auto Found = kNames.find(Cause);
  return Found == kNames.end() ? std::string() : Found->second;
}

}  // namespace hostsim
