/*
 * Turns the codes and raw bytes of messages and commands into short texts. A code is looked up in
 * one of two tables for its name, and goes through a switch for its fields, so a code can have a
 * name and still an empty description. The cases read their records at fixed byte offsets, mostly
 * through Field and TextField, which check the length: a record too short for a field gives 0 or
 * an empty text instead of a read past its end. The few direct byte reads carry their own checks.
 * Nothing but the constant name tables is kept between calls.
 */
#include "hostsim/describe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "hostsim/text_codec.h"
#include "session/command_codes.h"
#include "session/message_codes.h"

namespace hostsim {

namespace {

// Built at the first call and constant afterwards; C++ initialises a static local once even when
// several threads arrive together. If two constants had the same value, the map would keep the
// first entry and drop the second without an error.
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

// Kept apart from the message names, so a number used in both directions is named by the function
// that is asked. IsCommandName compares with these texts, so changing a spelling here also changes
// which names it accepts.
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

// The name of a code that no table knows, padded to eight digits: 26 gives 0x0000001A. The text
// takes 10 characters and its zero, which fit the buffer of 16.
std::string Hex(uint32_t Code) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%08X", Code);
  return Text;
}

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// A signed 32-bit field in decimal. Field copies the bytes, so odd offsets such as 69 and 73 need
// no alignment. A field beyond the record's end prints as 0 and cannot be told from a real 0.
std::string Int(const std::vector<uint8_t>& R, std::size_t Offset) {
  return std::to_string(Field<int32_t>(R, Offset));
}

// For records whose node follows the four-byte size at their start; records with two nodes, or
// with the node elsewhere, are read by their own cases.
std::string Node(const std::vector<uint8_t>& R) { return "node=" + Int(R, 4); }

// The time of day from a time counted in days; the date is dropped. 2.75 days are 237600000 ms, of
// which 64800000 lie in the last day, so the text is 18:00:00.
std::string DateTime(double Days) {
  // Rounded to the millisecond first: a fraction of a day is seldom exact in binary, and a value
  // just under a whole second would otherwise print one second less.
  const long long Ms = static_cast<long long>(Days * 86400000.0 + 0.5);
  // In C++ the remainder of a negative number is negative. Adding a day and taking the remainder
  // again brings it into 0..86399999: -21600000 becomes 64800000.
  const long long InDay = ((Ms % 86400000) + 86400000) % 86400000;
  char Text[32];
  std::snprintf(Text, sizeof Text, "%02lld:%02lld:%02lld", InDay / 3600000, InDay / 60000 % 60,
                InDay / 1000 % 60);
  return Text;
}

// The common start of the tariff replies. A value other than 0 at offset 28 marks a failure, and
// only then is the error at 24 shown. Callers append their own fields in both cases, so these also
// follow a failure.
std::string TarHeader(const std::vector<uint8_t>& R) {
  std::string Text = "tarID=" + std::to_string(Field<int64_t>(R, 16));
  if (Field<int32_t>(R, 28) != 0) Text += " FAILED error=" + Int(R, 24);
  return Text;
}

}  // namespace

std::string TextField(const std::vector<uint8_t>& Record, std::size_t Offset, std::size_t Width) {
  // Has to come before the subtraction below, which would wrap round to a huge size for an offset
  // past the end.
  if (Offset >= Record.size()) return {};
  // The record's end may cut the field short: with 100 bytes, offset 80 and width 65, only 20
  // bytes are searched. Callers pass R.size() as the width of a text that may run to the end of
  // the record.
  const std::size_t Limit = std::min(Width, Record.size() - Offset);
  const char* Start = reinterpret_cast<const char*>(Record.data() + Offset);
  // Without a zero inside the limit, find returns the end and all the bytes up to it are taken.
  // The cut is made before the conversion, so the width counts code page 1251 bytes, not the UTF-8
  // ones, which can be more.
  return Cp1251ToUtf8(std::string(Start, std::find(Start, Start + Limit, '\0')));
}

std::string MessageName(uint32_t Code) {
  auto Found = Messages().find(Code);
  return Found == Messages().end() ? Hex(Code) : Found->second;
}

std::string CommandName(uint32_t Code) {
  auto Found = Commands().find(Code);
  return Found == Commands().end() ? Hex(Code) : Found->second;
}

// Goes through the texts one by one, as the map is keyed by code. The match is exact, case
// included, and the hexadecimal text that CommandName gives for an unknown code is not accepted.
bool IsCommandName(const std::string& Name) {
  for (const auto& [Code, Known] : Commands())
    if (Name == Known) return true;
  return false;
}

// The offsets are written out as numbers, so a change in a record's layout has to be repeated
// here. Codes without a case of their own give an empty text.
std::string DescribeMessage(uint32_t Code, const std::vector<uint8_t>& R) {
  switch (Code) {
    case msg::kTimer:
      return "timer=" + Int(R, 4);
    case msg::kChanIncomingCall:
      return Node(R) + " number=" + Quoted(TextField(R, 8, 65)) +
             " root=" + Quoted(TextField(R, 118, 33));
    case msg::kChanAON:
      return "aon=" + Quoted(TextField(R, 8, R.size()));
    case msg::kChanDigit:
      return Node(R) + " digit=" + Int(R, 8) + " kind=" + Int(R, 12);
    case msg::kChanBusy:
      return Node(R) + " cause=" + Int(R, 8);
    case msg::kChanHolded:
    case msg::kChanEvent04:
    case msg::kChanOffline:
    case msg::kChanDialing:
    case msg::kChanFree:
    case msg::kChanAnswer:
    case msg::kChanReady:
      return Node(R);
    case msg::kChanConnected:
    case msg::kChanBridged:
      return "nodes=" + Int(R, 4) + "," + Int(R, 8);
    case msg::kChanError: {
      char Text[32];
      // Not padded, unlike Hex: 26 shows as 0x1A.
      std::snprintf(Text, sizeof Text, " code=0x%X", Field<uint32_t>(R, 8));
      return Node(R) + Text;
    }
    case msg::kChanMakeCall:
      // The value at offset 12 decides which field is shown: 0 means the call got its node, at
      // offset 20; any other value means failure, with the error at 16.
      return Field<int32_t>(R, 12) == 0 ? "seized out node=" + Int(R, 20)
                                        : "failed error=" + Hex(Field<uint32_t>(R, 16));
    case msg::kPluginReply: {
      const int32_t Length = Field<int32_t>(R, 69);
      const int32_t Offset = Field<int32_t>(R, 73);
      std::string Text =
          "plugin=" + Quoted(TextField(R, 4, 65)) + " data=" + std::to_string(Length);
      // With 3 bytes of data or more, the second one is the changed flag. It is read directly, so
      // the offset must not be negative and both bytes must lie in the record: offset 77 needs a
      // record of at least 79 bytes. If they do not, the text ends after the length. Lengths 1 and
      // 2 are told apart by the length alone, without reading the data.
      if (Length >= 3 && Offset >= 0 && static_cast<std::size_t>(Offset) + 2 <= R.size())
        Text += " bytes (parameters, changed=" + std::to_string(R[Offset + 1]) + ")";
      else if (Length == 1)
        Text += " byte (database failure)";
      else if (Length == 2)
        Text += " bytes (no parameters)";
      return Text;
    }
    case msg::kRedirectIn:
      return "redirect id=" + Int(R, 46) + " tarID=" + std::to_string(Field<int64_t>(R, 16)) +
             " variables=" + Int(R, 8) + " bytes";
    case msg::kMessageBatch:
      return "items=" + Int(R, 12);
    case msg::kTarOpenSession:
      return TarHeader(R) + " numberA=" + Quoted(TextField(R, 194, 65));
    case msg::kTarAuthorize:
      return TarHeader(R);
    case msg::kTarGetEntranceEntry:
      return TarHeader(R) + " prefix=" + Quoted(TextField(R, 125, 65)) +
             " out=" + Quoted(TextField(R, 194, 65)) + " tariff=" + Quoted(TextField(R, 263, 65));
    case msg::kTarCreateMTRService:
      return TarHeader(R) + " service=" + Int(R, 1166) + " granted=" + Int(R, 1182) +
             " fix period=" + Int(R, 1170);
    case msg::kTarStartService:
      return TarHeader(R) + " granted=" + Int(R, 1186);
    case msg::kTarFixService:
      return TarHeader(R) + " granted=" + Int(R, 1118);
    case msg::kTarCloseService: {
      char Pay[48];
      // The amount is a whole number of ten-thousandths and is divided for display only: 12500
      // prints as 1.2500.
      std::snprintf(Pay, sizeof Pay, " payment=%.4f",
                    static_cast<double>(Field<int64_t>(R, 1105)) / 10000.0);
      return TarHeader(R) + " service=" + Int(R, 48) + Pay + " currency=" + Int(R, 1113);
    }
    case msg::kTarCloseSession:
      return TarHeader(R);
    default:
      return {};
  }
}

// Works as DescribeMessage does, with the offsets of the command records; a code without a case
// gives an empty text.
std::string DescribeCommand(uint32_t Code, const std::vector<uint8_t>& R) {
  switch (Code) {
    case cmd::kGetParam:
      return "parameter " + Int(R, 4) + " (" + Int(R, 12) + " bytes)";
    case cmd::kStartTimer:
      // The flag is a single byte, so the numbers behind it start at offsets 5 and 9. The length
      // is checked because the byte is read directly; a record without it counts as one-shot.
      return std::string(R.size() > 4 && R[4] ? "periodic " : "one-shot ") +
             std::to_string(Field<int32_t>(R, 5)) +
             " ms -> timer=" + std::to_string(Field<uint32_t>(R, 9));
    case cmd::kKillTimer:
      // The same offset as in the start command, so that a timer's start and its end show the same
      // number.
      return "timer=" + std::to_string(Field<uint32_t>(R, 9));
    case cmd::kPluginRequest: {
      const int32_t Length = Field<int32_t>(R, 69);
      const int32_t Offset = Field<int32_t>(R, 73);
      std::string Id;
      // The id is the data without its first byte: length 5 at offset 77 gives the four bytes from
      // 78 on. The length counts them, so no closing zero is needed. The signs are tested first,
      // as a negative value turned into size_t would upset the comparison with the record's size;
      // if a test fails, the id stays empty.
      if (Length > 1 && Offset >= 0 && static_cast<std::size_t>(Offset) + Length <= R.size())
        Id = Cp1251ToUtf8(
            std::string(reinterpret_cast<const char*>(R.data() + Offset + 1), Length - 1));
      return "plugin=" + Quoted(TextField(R, 4, 65)) + " id=" + Quoted(Id);
    }
    case cmd::kPublishSessionInfo: {
      const std::string Text = TextField(R, 4, R.size());
      const std::size_t At = Text.find("State=");
      if (At == std::string::npos) return {};
      // Takes the rest of the line after the key. For "State=Busy" and a line break, At is 0 and
      // the break is at 10, so 10 - 0 - 6 = 4 characters are taken. With no break, find_first_of
      // gives npos, the count becomes huge and substr stops at the end of the text.
      return "state=" + Quoted(Text.substr(At + 6, Text.find_first_of("\r\n", At) - At - 6));
    }
    case cmd::kSendRedirectResult:
      return "result=" + std::to_string(R.size() > 4 ? R[4] : 0) + " redirect id=" + Int(R, 5);
    case cmd::kSessionCmd09:
      return "batch for redirect id=" + Int(R, 8);
    case cmd::kRequest50003:
      return "value=" + Int(R, 4);
    case cmd::kChanRelease:
    case cmd::kChanCmd02:
    case cmd::kChanCmd03:
    case cmd::kChanCmd08:
      return Node(R);
    case cmd::kChanDisconnect:
      // A cause of 0 is left out of the text.
      return Field<int32_t>(R, 8) ? Node(R) + " cause=" + Int(R, 8) : Node(R);
    case cmd::kChanConnect:
    case cmd::kChanCmd0B:
      return "nodes=" + Int(R, 4) + "," + Int(R, 8);
    case cmd::kChanPlay: {
      std::string Codes;
      // At most 32 codes of two bytes each are read from offset 12, and a -1 ends the list sooner:
      // 5, 7, -1 gives tones=5,7.
      for (int I = 0; I < 32; ++I) {
        const int16_t Tone = Field<int16_t>(R, 12 + 2 * I);
        if (Tone == -1) break;
        Codes += (Codes.empty() ? "" : ",") + std::to_string(Tone);
      }
      return Node(R) + " tones=" + Codes;
    }
    case cmd::kChanMakeCall:
      return "call node=" + Int(R, 4) + " number=" + Quoted(TextField(R, 32, 69)) +
             " aon index=" + Int(R, 24) + " category=" + Int(R, 28) +
             " root=" + Quoted(TextField(R, 103, 69));
    case cmd::kChanDial:
      return Node(R) + " number=" + Quoted(TextField(R, 16, 69)) + " aon index=" + Int(R, 8);
    case cmd::kChanBridge:
      return "nodes=" + Int(R, 4) + "," + Int(R, 8) + " number=" + Quoted(TextField(R, 12, 69));
    case cmd::kTarOpenSession:
      return "call node=" + Int(R, 60) + " number=" + Quoted(TextField(R, 109, 65)) +
             " calling=" + Quoted(TextField(R, 64, 33));
    case cmd::kTarAuthorize:
      // The pin is shown only when the number at offset 113 is above 0.
      return "kind=" + Int(R, 109) +
             (Field<int32_t>(R, 113) > 0 ? " pin=" + Quoted(TextField(R, 133, 65)) : "");
    case cmd::kTarGetEntranceEntry:
      return "number=" + Quoted(TextField(R, 56, 65));
    case cmd::kTarCreateMTRService:
      return "tariff number=" + Quoted(TextField(R, 64, 69)) +
             " dial=" + Quoted(TextField(R, 1190, 65)) + " out node=" + Int(R, 1162);
    case cmd::kTarStartService:
      // The start time is a double counted in days, of which DateTime shows the time of day.
      return "service=" + Int(R, 48) + " at " + DateTime(Field<double>(R, 52));
    case cmd::kTarFixService:
      return "service=" + Int(R, 48) + " talked=" + Int(R, 52) + " s";
    case cmd::kTarCloseService:
      return "service=" + Int(R, 48) + " billed=" + Int(R, 52) + " s cause=" + Int(R, 64);
    case cmd::kTarCloseSession:
      return "tarID=" + std::to_string(Field<int64_t>(R, 16)) +
             " digits=" + Quoted(TextField(R, 64, 1025));
    default:
      return {};
  }
}

// There is no numeric fallback as there is for codes, so a caller that wants an unnamed cause
// shown has to print the number itself.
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
