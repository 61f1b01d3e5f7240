// Every command record the session builds, byte for byte: one row per
// wrapper with its arguments and the record the host must receive. Texts
// in the rows are longer than their fields, so the cuts are checked too.
#include "session/command_records.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "boundary/result_codes.h"
#include "session/command_codes.h"
#include "session/record_access.h"
#include "session/tariff_records.h"
#include "tests/session/session_fixture.h"

namespace {

// Longer than the limits it is tried against: 260 characters for a log line and 255 for the text
// of the aux requests.
const std::string kLong300(300, '7');
// The ten last digits differ from the sixty before them, so a cut off by one shows in the bytes:
// 63 characters end in "234", 64 end in "2345".
const std::string k70 = std::string(60, '1') + "2345678901";  // 70 characters

// A text shorter than Count comes back whole, because substr stops at the end of the string.
std::string Cut(const std::string& Text, std::size_t Count) { return Text.substr(0, Count); }

// One wrapper call and what the host must see of it. Send runs later, on a session shared by the
// whole table, so a row must not depend on what an earlier row left behind.
struct tRow {
  const char* Name;
  uint32_t Code;
  std::function<void(tRecordingSession&)> Send;
  std::vector<uint8_t> Expected;  // empty: the command has no record
  int32_t ContextB = 6;           // as the session holds it, unless the command says 0
};

// Starts from EmptyRecord and lets Fill change only the fields the row is about, so a wrapper that
// touches another field fails the comparison. No Fill sets the leading size, which the fake host
// needs to know how many bytes to copy; it has to come from EmptyRecord.
template <typename T, typename tFill>
std::vector<uint8_t> Built(tFill Fill) {
  auto Record = EmptyRecord<T>();
  Fill(Record);
  return BytesOf(Record);
}

// Serves the channel commands that differ only in code, node and argument. Plain forms expect
// argument 0, extended ones put their extra value there: ChanDisconnect(3) gives 3 and 0,
// ChanDisconnectCause(3, 17) gives 3 and 17 under the same code.
std::vector<uint8_t> ChanCmd(int32_t Node, int32_t Argument) {
  return Built<tChanCmdRec>([&](tChanCmdRec& R) {
    R.Node = Node;
    R.Argument = Argument;
  });
}

// Builds the table; DBIndex must be the index the session under test was given, because the
// TarQuery row expects it in its record.
std::vector<tRow> Rows(int32_t DBIndex) {
  // The Send functions run after Rows has returned, so the variables they pass on need static
  // storage. For Buffer the address counts as well: the call and the expected record must name the
  // same one.
  static int32_t Buffer[4];
  static uint32_t TimerId = 0;
  static int32_t Answer = 0;
  static int32_t OutNode = 0;
  static int32_t Value = 0;
  std::vector<tRow> Table = {
      {"WriteLog", cmd::kWriteLog, [](auto& S) { S.WriteLog(kLong300, nullptr); },
       Built<tLogRec>([](tLogRec& R) {
         // The time is part of the compared bytes, so the row holds only while the session's clock
         // stands at kFixedNow.
         R.DateTime = kFixedNow;
         CopyText(R.Line, sizeof R.Line, kLong300, 260);
       })},
      {"GetParam", cmd::kGetParam,
       [](auto& S) {
         // Four values of four bytes make 16, the number the record must carry as BufferSize.
         int32_t Size = sizeof Buffer;
         S.GetParam(13, Buffer, Size, nullptr);
       },
       Built<tParamQuery>([](tParamQuery& R) {
         R.Number = 13;
         // The record has room for 32 bits of the address, hence the narrowing through uintptr_t;
         // the host widens it again before it writes there.
         R.Buffer = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Buffer));
         R.BufferSize = sizeof Buffer;
       })},
      {"SessionCmd05", cmd::kSessionCmd05, [](auto& S) { S.SessionCmd05(nullptr); }, {}},
      {"SendRedirectResult", cmd::kSendRedirectResult,
       [](auto& S) { S.SendRedirectResult(1, -2, nullptr); },
       Built<tRedirectResultRec>([](tRedirectResultRec& R) {
         R.Result = 1;
         R.RedirectID = -2;
       })},
      {"PluginRequest", cmd::kPluginRequest,
       [](auto& S) { S.PluginRequest(std::string(64, 'P'), "\x01TransitDef", nullptr); },
       [] {
         auto Head = EmptyRecord<tPluginMsg>();
         // The wrapper is given 64 letters and may keep 60 of them.
         CopyText(Head.Name, sizeof Head.Name, std::string(60, 'P'), 60);
         // One control byte and ten letters make 11; the terminating zero is not counted and not
         // sent. The data starts right behind the fixed head, so the offset is the size of the
         // head.
         Head.DataLength = 11;
         Head.DataOffset = sizeof(tPluginMsg);
         return RecordWithTail(Head, "\x01TransitDef", 11);
       }()},
      {"PluginRequestData", cmd::kPluginRequest,
       [](auto& S) { S.PluginRequestData("Plug", 3, "ab\0", nullptr); },
       [] {
         auto Head = EmptyRecord<tPluginMsg>();
         CopyText(Head.Name, sizeof Head.Name, "Plug", 60);
         // The length is given apart from the data, so the zero after "ab" travels as the third
         // byte instead of ending the text.
         Head.DataLength = 3;
         Head.DataOffset = sizeof(tPluginMsg);
         return RecordWithTail(Head, "ab\0", 3);
       }()},
      {"StartTimer", cmd::kStartTimer, [](auto& S) { S.StartTimer(TimerId, 1000, true, nullptr); },
       Built<tTimerRec>([](tTimerRec& R) {
         // The row's last value, 0, replaces the default of 6: starting a timer goes out with
         // ContextB 0 although the session holds another.
         R.Periodic = 1;
         R.Interval = 1000;
       }),
       0},
      {"KillTimer", cmd::kKillTimer, [](auto& S) { S.KillTimer(0xFFFFFFFE, nullptr); },
       Built<tTimerRec>([](tTimerRec& R) { R.TimerId = 0xFFFFFFFE; })},
      {"ChanRelease", cmd::kChanRelease, [](auto& S) { S.ChanRelease(3, nullptr); }, ChanCmd(3, 0)},
      {"ChanCmd02", cmd::kChanCmd02, [](auto& S) { S.ChanCmd02(3, nullptr); }, ChanCmd(3, 0)},
      {"ChanCmd03", cmd::kChanCmd03, [](auto& S) { S.ChanCmd03(3, nullptr); }, ChanCmd(3, 0)},
      {"ChanDisconnect", cmd::kChanDisconnect, [](auto& S) { S.ChanDisconnect(3, nullptr); },
       ChanCmd(3, 0)},
      {"ChanDisconnectCause", cmd::kChanDisconnect,
       [](auto& S) { S.ChanDisconnectCause(3, 17, nullptr); }, ChanCmd(3, 17)},
      {"ChanCmd08", cmd::kChanCmd08, [](auto& S) { S.ChanCmd08(3, nullptr); }, ChanCmd(3, 0)},
      {"ChanCmd08Ex", cmd::kChanCmd08, [](auto& S) { S.ChanCmd08Ex(3, 9, nullptr); },
       ChanCmd(3, 9)},
      {"ChanConnect", cmd::kChanConnect, [](auto& S) { S.ChanConnect(3, 4, nullptr); },
       ChanCmd(3, 4)},
      {"ChanCmd0B", cmd::kChanCmd0B, [](auto& S) { S.ChanCmd0B(3, 4, nullptr); }, ChanCmd(3, 4)},
      {"ChanCmd1F", cmd::kChanCmd1F, [](auto& S) { S.ChanCmd1F(-5, nullptr); },
       Built<tChanCmd1FRec>([](tChanCmd1FRec& R) { R.Value = -5; })},
      {"ChanPlay", cmd::kChanPlay, [](auto& S) { S.ChanPlay(3, "1,$0002,x,3", 1, nullptr); },
       Built<tChanCmdRec>([](tChanCmdRec& R) {
         R.Node = 3;
         int16_t Codes[kSoundCodes];
         // Unused places hold -1. From "1,$0002,x,3" the codes 1, 2 and 3 must come out: the
         // dollar form is read as a number, and "x" is dropped without leaving a gap, so 3 lands
         // in the third place.
         std::fill(std::begin(Codes), std::end(Codes), int16_t{-1});
         Codes[0] = 1;
         Codes[1] = 2;
         Codes[2] = 3;
         std::memcpy(R.Codes, Codes, sizeof Codes);
         R.Flag = 1;
       })},
      {"ChanMakeCall", cmd::kChanMakeCall,
       [](auto& S) {
         // Set right before the call, because the record carries the value the variable has on
         // entry and the wrapper can bring back another node from the host.
         OutNode = -1;
         S.ChanMakeCall(3, OutNode, 2, 7, k70, 1, 0, 1, k70, nullptr);
       },
       Built<tMakeCallRec>([](tMakeCallRec& R) {
         R.CallNode = 3;
         R.CallerValue = 1;
         R.OutNode = -1;
         R.AONIndex = 2;
         R.Category = 7;
         // Call records keep 63 characters of the number, dial and bridge records 64, so the same
         // k70 ends differently in them.
         CopyText(R.Number, sizeof R.Number, Cut(k70, 63), 63);
         // The flags arrive as 1, 0 here and as 0, 1 in the short form, where Flag102 is the one
         // set. Wrappers that swapped them would fail both rows.
         R.Flag101 = 1;
         CopyText(R.CallRootName, sizeof R.CallRootName, Cut(k70, 63), 63);
       })},
      {"ChanMakeCallShort", cmd::kChanMakeCall,
       [](auto& S) {
         OutNode = 6;
         S.ChanMakeCallShort(3, OutNode, 2, 7, "555", 0, 1, 8, nullptr);
       },
       Built<tMakeCallRec>([](tMakeCallRec& R) {
         R.CallNode = 3;
         // The last argument, 8, is the caller's value. The short form has no root name to pass,
         // so that field stays as EmptyRecord leaves it.
         R.CallerValue = 8;
         R.OutNode = 6;
         R.AONIndex = 2;
         R.Category = 7;
         CopyText(R.Number, sizeof R.Number, "555", 63);
         R.Flag102 = 1;
       })},
      {"ChanDial", cmd::kChanDial, [](auto& S) { S.ChanDial(4, 2, 7, k70, nullptr); },
       Built<tChanDialRec>([](tChanDialRec& R) {
         R.Node = 4;
         R.AONIndex = 2;
         R.Category = 7;
         CopyText(R.Number, sizeof R.Number, Cut(k70, 64), 64);
       })},
      {"ChanBridge", cmd::kChanBridge, [](auto& S) { S.ChanBridge(3, 4, k70, nullptr); },
       Built<tChanBridgeRec>([](tChanBridgeRec& R) {
         R.Node = 3;
         R.BridgeTo = 4;
         CopyText(R.Number, sizeof R.Number, Cut(k70, 64), 64);
       })},
      {"ChanCmd0E", cmd::kChanCmd0E, [](auto& S) { S.ChanCmd0E(3, k70, nullptr); },
       Built<tChanCmd0ERec>([](tChanCmd0ERec& R) {
         R.Node = 3;
         CopyText(R.Text, sizeof R.Text, Cut(k70, 64), 64);
       })},
      {"ChanCmd0C", cmd::kChanCmd0C,
       [](auto& S) {
         // Set here so that the record's Value is 5 whatever the variable held before.
         Value = 5;
         const int32_t Values[] = {7, -8};
         S.ChanCmd0C(Value, 1, Values, nullptr);
       },
       [] {
         auto Head = EmptyRecord<tChanCmd0CHead>();
         Head.Value = 5;
         Head.Flag = 1;
         // Counts elements, not bytes: the two values make a tail of 8 bytes behind the head.
         Head.Count = 2;
         Head.ValuesOffset = sizeof(tChanCmd0CHead);
         const int32_t Values[] = {7, -8};
         return RecordWithTail(Head, Values, sizeof Values);
       }()},
      {"ChanCmd13", cmd::kChanCmd13,
       [](auto& S) { S.ChanCmd13(33, 11, 22, k70, 1, "second", nullptr); },
       Built<tChanCmd13Rec>([](tChanCmd13Rec& R) {
         // The arguments do not follow the order of the fields: 33 is passed first but belongs in
         // ThirdValue, while 11 and 22 fill the first two.
         R.FirstValue = 11;
         R.SecondValue = 22;
         CopyText(R.FirstText, sizeof R.FirstText, Cut(k70, 63), 63);
         R.Flag = 1;
         CopyText(R.SecondText, sizeof R.SecondText, "second", 63);
         R.ThirdValue = 33;
         R.RecordLength = 163;
       })},
      {"ChanCmd14", cmd::kChanCmd14, [](auto& S) { S.ChanCmd14(Answer, 3, 9, 1, nullptr); },
       Built<tChanCmd14Rec>([](tChanCmd14Rec& R) {
         // Answer is handed to the wrapper too, but no field of the expected record is filled from
         // it.
         R.Node = 3;
         R.Value = 9;
         R.Flag = 1;
       })},
      {"ChanCmd1E", cmd::kChanCmd1E, [](auto& S) { S.ChanCmd1E(Answer, 1, 2, 3, nullptr); },
       Built<tChanCmd1ERec>([](tChanCmd1ERec& R) {
         R.Value1 = 1;
         R.Value2 = 2;
         R.Value3 = 3;
       })},
      {"ChanCmd20", cmd::kChanCmd20, [](auto& S) { S.ChanCmd20(3, "hello", true, nullptr); },
       [] {
         auto Head = EmptyRecord<tChanCmd20Head>();
         Head.Node = 3;
         Head.Flag = 1;
         Head.TextOffset = sizeof(tChanCmd20Head);
         // The five letters only; neither the length nor the tail includes a terminating zero.
         Head.TextLength = 5;
         return RecordWithTail(Head, "hello", 5);
       }()},
      {"Request50003", cmd::kRequest50003, [](auto& S) { S.Request50003(12, &Answer, nullptr); },
       Built<tRequest50003Rec>([](tRequest50003Rec& R) { R.Value = 12; })},
      {"AuxRequest1", cmd::kAuxRequest1, [](auto& S) { S.AuxRequest1(1, kLong300, 2, nullptr); },
       Built<tAuxTextRec>([](tAuxTextRec& R) {
         R.Value = 1;
         // Of the 300 characters 255 remain. AuxRequest3 builds the same record type, so the two
         // are told apart by their codes.
         CopyText(R.Text, sizeof R.Text, Cut(kLong300, 255), 255);
         R.SecondValue = 2;
       })},
      {"AuxRequest3", cmd::kAuxRequest3, [](auto& S) { S.AuxRequest3(3, "x", 4, nullptr); },
       Built<tAuxTextRec>([](tAuxTextRec& R) {
         R.Value = 3;
         CopyText(R.Text, sizeof R.Text, "x", 255);
         R.SecondValue = 4;
       })},
      {"AuxRequest2", cmd::kAuxRequest2, [](auto& S) { S.AuxRequest2(1, 2, nullptr); },
       Built<tAuxValuesRec>([](tAuxValuesRec& R) {
         R.Value1 = 1;
         R.Value2 = 2;
       })},
      {"AuxRequest4", cmd::kAuxRequest4, [](auto& S) { S.AuxRequest4(3, 4, nullptr); },
       Built<tAuxValuesRec>([](tAuxValuesRec& R) {
         R.Value1 = 3;
         R.Value2 = 4;
       })},
      {"TarQuery", cmd::kTarQuery, [](auto& S) { S.TarQuery(Answer, nullptr); },
       Built<tTarQueryRec>([DBIndex](tTarQueryRec& R) { R.DBIndex = DBIndex; })},
  };
  return Table;
}

using CommandRecordsTest = SessionTest;

// Sends each row through one session and compares the call the fake host recorded: code, handle,
// contexts and record bytes. What the wrappers return is not looked at.
TEST_F(CommandRecordsTest, EveryWrapperBuildsItsRecordByteForByte) {
  // Parameter 7 is the database index, which the session asks for while it opens, so it has to be
  // set before NewSession and must equal the 31 given to Rows.
  FHost.SetParam(7, 31);
  auto Session = NewSession("", 17);
  Session->FContextA = 5;
  Session->FContextB = 6;
  for (const tRow& Row : Rows(31)) {
    SCOPED_TRACE(Row.Name);
    // Drops the calls made on opening and by the row before, so exactly one call is left to
    // compare.
    FHost.FCalls.clear();
    Row.Send(*Session);
    // Reading front() of an empty list would be undefined, so a row that sent nothing ends the
    // test here and the rows after it are not run.
    ASSERT_EQ(1u, FHost.FCalls.size());
    const tHostCall& Call = FHost.FCalls.front();
    EXPECT_EQ(Row.Code, Call.Code);
    EXPECT_EQ(Session->Handle(), Call.Session);
    EXPECT_EQ(17, Call.SessionACT);
    EXPECT_EQ(5, Call.ContextA);
    EXPECT_EQ(Row.ContextB, Call.ContextB);
    EXPECT_EQ(!Row.Expected.empty(), Call.HadRecord);
    EXPECT_EQ(Row.Expected, Call.Record);
  }
}

// The part before the dot chooses the group, and the rest is packed as hex digits of its
// characters: "AON=5" becomes 414F4E3D35. Groups without variables are still named, with nothing
// behind the equals sign.
TEST_F(CommandRecordsTest, RedirectCallCarriesTheVariablesPacked) {
  auto Session = NewSession("InCall.AON=5");
  FHost.FCalls.clear();
  Session->RedirectCall(4, 21, 22, 0x12, -3, 99, 1, 2, nullptr);
  const std::string Packed = "System=,InCall=414F4E3D35,OutCall=,User=,Tar=";
  auto Head = EmptyRecord<tRedirectRec>();
  Head.TextOffset = sizeof(tRedirectRec);
  Head.TextLength = static_cast<int32_t>(Packed.size());
  Head.Value12 = 4;
  // RedirectCall takes 0x12 before -3, JoinHalves takes them the other way round.
  Head.TarSessionID = JoinHalves(-3, 0x12);
  Head.TarSessionData = 99;
  Head.Flag28 = 1;
  Head.Flag29 = 2;
  // The call names no source service or scenario, and both must go out as -1; 21 and 22 are the
  // receiving side.
  Head.SrcServiceID = -1;
  Head.SrcScenarioID = -1;
  Head.RecServiceID = 21;
  Head.RecScenarioID = 22;
  ASSERT_EQ(std::vector<uint32_t>{cmd::kRedirectCall}, FHost.Codes());
  EXPECT_EQ(RecordWithTail(Head, Packed.data(), Packed.size()), FHost.FCalls[0].Record);
}

TEST_F(CommandRecordsTest, CallerRecordOfSessionCmd08IsPassedAsItIs) {
  auto Session = NewSession();
  FHost.FCalls.clear();
  auto Caller = Record(kSessionCmd08MinSize);
  // A mark in the last four bytes shows that the record arrives up to its very end.
  Put<int32_t>(Caller, kSessionCmd08MinSize - 4, 0x01020304);
  EXPECT_EQ(rcOK, Session->SessionCmd08(Caller.data(), nullptr));
  ASSERT_EQ(1u, FHost.FCalls.size());
  // The host must get the caller's own address, so answers it writes into the record reach the
  // caller without copying back.
  EXPECT_EQ(Caller.data(), FHost.FCalls[0].RecordAddress);
  EXPECT_EQ(Caller, FHost.FCalls[0].Record);

  FHost.FCalls.clear();
  // One byte under the minimum is refused, and so is null, here also with no Detail to write to.
  // Neither may reach the host.
  auto Short = Record(kSessionCmd08MinSize - 1);
  int32_t Detail = 0;
  EXPECT_EQ(rcError, Session->SessionCmd08(Short.data(), &Detail));
  EXPECT_EQ(ecBufferTooSmall, Detail);
  EXPECT_EQ(rcError, Session->SessionCmd08(nullptr, nullptr));
  EXPECT_TRUE(FHost.FCalls.empty());
}

}  // namespace
