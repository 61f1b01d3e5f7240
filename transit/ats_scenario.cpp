// The transit session's identity, construction, opening, dispatch, session
// information and the parameters it answers itself.
#include "transit/ats_scenario.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "boundary/int_text.h"
#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"
#include "platform/clock.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_codes.h"
#include "session/text_buffer.h"
#include "transit/registration.h"

namespace {

// Parameters read when the session opens.
constexpr int32_t kParamAONIndex = 15;
constexpr int32_t kParamCategory = 16;
constexpr int32_t kParamSeanceTimeOut = 1;
constexpr int32_t kParamFixPeriod = 11;
constexpr int32_t kParamAnswerTimeOut = 13;
constexpr int32_t kParamUnused14 = 14;

constexpr int32_t kDefaultSeanceTimeOut = 30000;
constexpr int32_t kDefaultFixPeriod = 60;

// Parameters answered by the session itself.
constexpr int32_t kParamDBIndex = 7;
constexpr int32_t kParamCallingNumber = 8;
constexpr int32_t kParamNoValue = 9;
constexpr int32_t kParamAuthorizeByNum = 28;

// The published information text must fit this buffer.
constexpr std::size_t kPublishBufferSize = 2048;

int32_t IntOrMinusOne(std::string_view Text) {
  int32_t Value = -1;
  return TryParseInt32(Text, Value) ? Value : -1;
}

// Whether the two texts are the same: a number or a PIN, most often empty
// or of another length when it changed.
inline bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() && SameChars(A.data(), B.data(), A.size());
}

// The decimal digits of a node number (a minus sign first when negative).
std::string_view NodeText(char (&Text)[12], int32_t Node) {
  const char* const End = std::to_chars(Text, Text + sizeof Text, Node).ptr;
  return std::string_view(Text, static_cast<std::size_t>(End - Text));
}

bool IsBlank(std::string_view Text) {
  for (char C : Text)
    if (C != ' ' && C != '\t') return false;
  return true;
}

// Copies a local answer by the size rule: the whole value or nothing, and
// the size becomes the value's length either way.
int32_t AnswerLocally(const void* Value, int32_t Length, void* Buffer, int32_t& BufferSize,
                      int32_t* ErrorCode) {
  const bool Fits = BufferSize >= Length && (Buffer || Length == 0);
  if (Fits && Length > 0) std::memcpy(Buffer, Value, static_cast<std::size_t>(Length));
  BufferSize = Length;
  SetErrorCode(ErrorCode, Fits ? ecNone : ecBufferTooSmall);
  return Fits ? rcOK : rcError;
}

}  // namespace

std::string tAutoAtsScenario::GetScenarioDefaults() {
  tNameValueLines Lines;
  Lines.SetValue("DBIndex", "0");
  Lines.SetValue("PluginName", "ScnSettingsManager");
  Lines.SetValue("ParamsID", "TransitDef");
  std::string Text;
  for (const std::string& Line : Lines.Lines()) Text += Line + "\r\n";
  return Text;
}

std::vector<tAutoAtsScenario::tMemoryPart> tAutoAtsScenario::MemoryParts() {
  const std::size_t Lock = sizeof(FVariablesLock);
  const std::size_t Base = sizeof(tAutoScenarioSession) - Lock - sizeof(FVariables) -
                           sizeof(FParams) - sizeof(tScenarioSession);
  const std::size_t Kept = sizeof(FLogPrefix) + sizeof(FBaseInfo) + sizeof(FInfoLines);
  const std::size_t Info = sizeof(FInfo) + sizeof(FSharedInfo) + sizeof(FLongInfo);
  std::vector<tMemoryPart> Parts = {
      {"the session list's part (number, callback, handle, handling thread, table links)",
       sizeof(tScenarioSession)},
      {"the session's lock", Lock},
      {"variables (their sections allocated at the first variable)", sizeof(FVariables)},
      {"open-parameter lines (their block apart)", sizeof(FParams)},
      {"the lines opened with and the setup's names in them",
       sizeof(FOpenedWith) + sizeof(FOpenedPluginName) + sizeof(FOpenedParamsID)},
      {"tariff ids and the rest of the session base", Base},
      {"the call's block (its numbers, names and setup groups, allocated with the call)",
       sizeof(FCall)},
      {"kept texts: log prefix, information lines", Kept},
      {"the information fields host threads read", Info},
  };
  std::size_t Listed = 0;
  for (const tMemoryPart& Part : Parts) Listed += Part.Bytes;
  Parts.push_back(
      {"states, timers, nodes, times, causes and padding", sizeof(tAutoAtsScenario) - Listed});
  return Parts;
}

tAutoAtsScenario::tAutoAtsScenario(tAutoSessionsList* Owner, int32_t SessionACT,
                                   const char* InitText, tHostCallback Callback)
    : tAutoScenarioSession(Owner, SessionACT, InitText, Callback) {
  // The names and the database index found in the lines as they are now
  // are what every call of the session uses, whatever changes the open
  // parameters later.
  FOpenedWith.Share(FParams);
  FOpenedPluginName = FOpenedWith.Find("PluginName");
  FOpenedParamsID = FOpenedWith.Find("ParamsID");
  FOpenedDBIndex = IntOrMinusOne(FOpenedWith.Find("DBIndex"));
  if (tATSSetupMNGRHolder* Holder = SetupMNGRHolder())
    FSetupMNGR = &Holder->GetSetupMNGR(FOpenedPluginName, FOpenedParamsID);
}

void tAutoAtsScenario::NewCall() {
  auto Made = std::make_unique<tCallData>();
  Made->FPluginName = FOpenedPluginName;
  Made->FParamsID = FOpenedParamsID;
  FCall = std::move(Made);
}

const tAutoAtsScenario::tCallData& tAutoAtsScenario::NoCall() {
  static const tCallData None;
  return None;
}

tAutoAtsScenario::~tAutoAtsScenario() = default;

int32_t tAutoAtsScenario::Open(int32_t* ErrorCode) {
  tAutoScenarioSession::Open(ErrorCode);
  {
    tTextBuffer Lines(FBaseInfo.Text, sizeof FBaseInfo.Text);
    AppendBaseInfoLines(Lines);
    static_assert(sizeof FBaseInfo.Text < 256, "the size fits a byte");
    FBaseInfo.Size = Lines.Cut() ? 0 : static_cast<uint8_t>(Lines.size());
  }
  int32_t Detail = 0;
  const int32_t Result = StartTimer(FTickTimer, kTickMs, true, &Detail);
  if (Result != rcOK) {
    char Text[32];
    std::snprintf(Text, sizeof Text, "Error=0x%x", static_cast<unsigned>(Detail));
    LogEvent("Timers subsystem", {}, "FAIL", Text);
    SetErrorCode(ErrorCode, Detail);
    SetState(psSeanceOpening, 0);
    return Result;
  }
  int32_t Value = 0;
  FAONIndex = GetParamInt(kParamAONIndex, Value) ? Value : -1;
  FCategory = GetParamInt(kParamCategory, Value) ? Value : -1;
  FSeanceTimeOut = GetParamInt(kParamSeanceTimeOut, Value) ? Value : kDefaultSeanceTimeOut;
  FFixPeriod = GetParamInt(kParamFixPeriod, Value) ? Value : kDefaultFixPeriod;
  GetParamInt(kParamAnswerTimeOut, Value);
  GetParamInt(kParamUnused14, Value);
  SetState(psSeanceOpening, FSeanceTimeOut);
  TakeInfoFields(true);
  SetErrorCode(ErrorCode, ecNone);
  return rcOK;
}

int32_t tAutoAtsScenario::Dispatch(uint32_t& MsgCode, void* MsgData, int32_t ContextA,
                                   int32_t ContextB, int32_t* ErrorCode) {
  const tMomentHold Moment(*this);
  int32_t Result;
  switch (MsgCode) {
    case msg::kClose:
      MsgCode = 0;
      SetErrorCode(ErrorCode, ecNone);
      Terminate(cause::kCallRejected);
      Result = rcOK;
      break;
    case msg::kShutdown:
      // The exchange is going down: the call ends as every other end of it
      // does, out leg and tariff service first, with the cause kept so far.
      // A call already closing only finishes its close.
      MsgCode = 0;
      SetErrorCode(ErrorCode, ecNone);
      if (FState == psSeanceClosing) {
        // Going down while the tariff session's close is awaited: that
        // close was asked for once and is not waited for, nor asked again;
        // the session finishes.
        if (FTarSessionClosing) {
          FTarSessionClosing = false;
          FTarSessionID = -1;
        }
        Close();
      } else {
        StopCall();
      }
      Result = rcOK;
      break;
    case msg::kMessageBatch:
      MsgCode = 0;
      SetErrorCode(ErrorCode, ecNone);
      StoreMessageBatch(MsgData);
      Result = rcOK;
      break;
    default:
      Result = tAutoScenarioSession::Dispatch(MsgCode, MsgData, ContextA, ContextB, ErrorCode);
      break;
  }
  // Most messages change none of the fields host threads read, and take
  // nothing from the call's block that could change them.
  if (FCallWritten || FInfo.State != FState || FInfo.CallNode != FCallNode ||
      FInfo.OutNode != FOutNode)
    TakeInfoFields(true);
  return Result;
}

tAutoAtsScenario::tInfoValues tAutoAtsScenario::CurrentInfoValues() const {
  const tCallData& Call = CallSoFar();
  return {FState,
          Call.FCurNumber,
          FCallNode,
          FOutNode,
          Call.InParams().AuthorType,
          Call.InParams().AuthorParam};
}

void tAutoAtsScenario::TakeInfoFields(bool AfterMessage) {
  // Only the worker writes FInfo and FLongInfo, so it reads them here
  // without the lock. Most messages change none of these fields, and most
  // changes are of the state alone: one word of the copy, unless host
  // threads read the long version, which holds the state too. The texts
  // are compared only when the call's block may have been written.
  const bool Long = FInfo.Long;
  bool OthersSame = FInfo.CallNode == FCallNode && FInfo.OutNode == FOutNode;
  if (OthersSame && FCallWritten) {
    const tCallData& Call = CallSoFar();
    OthersSame = FInfo.AuthorType == Call.InParams().AuthorType &&
                 SameText(Long ? FLongInfo->CurNumber : FInfo.CurNumberText(), Call.FCurNumber) &&
                 SameText(Long ? FLongInfo->AuthorParam : FInfo.AuthorParamText(),
                          Call.InParams().AuthorParam);
  }
  // A handler may still write through a reference it took from Call()
  // before a state change handed the fields over: the flag is cleared
  // only once the handler has returned.
  if (AfterMessage) FCallWritten = false;
  if (OthersSame && FInfo.State == FState) return;
  if (!OthersSame || Long) {
    HandOverInfoFields();
    return;
  }
  FInfo.State = FState;
  FSharedInfo.WriteState(FInfo);
}

void tAutoAtsScenario::HandOverInfoFields() {
  const tInfoValues Now = CurrentInfoValues();
  const bool WasLong = FInfo.Long;
  const bool NumberSame =
      SameText(WasLong ? FLongInfo->CurNumber : FInfo.CurNumberText(), Now.CurNumber);
  const bool ParamSame =
      SameText(WasLong ? FLongInfo->AuthorParam : FInfo.AuthorParamText(), Now.AuthorParam);
  // The node lines kept for the published text show the copy's fields.
  if (!NumberSame || FInfo.CallNode != Now.CallNode || FInfo.OutNode != Now.OutNode)
    FInfoLines.Current = false;
  const bool Long = Now.CurNumber.size() > kInfoTextRoom || Now.AuthorParam.size() > kInfoTextRoom;
  if (Long) {
    // Made whole before host threads can see it: one that reads the long
    // version reads all of one.
    auto Made = std::make_unique<tLongInfoFields>(
        tLongInfoFields{Now.State, std::string(Now.CurNumber), Now.CallNode, Now.OutNode,
                        Now.AuthorType, std::string(Now.AuthorParam)});
    platform::tLockGuard Guard(FVariablesLock);
    FLongInfo.swap(Made);
  }
  FInfo.State = Now.State;
  FInfo.CallNode = Now.CallNode;
  FInfo.OutNode = Now.OutNode;
  FInfo.AuthorType = Now.AuthorType;
  FInfo.Long = Long;
  // A long version leaves both texts of the copy empty; a text that did
  // not change is not written again, unless the copy's was left empty.
  if (Long || WasLong || !NumberSame)
    tInfoFields::SetText(FInfo.CurNumber, FInfo.CurNumberSize, Long ? "" : Now.CurNumber);
  if (Long || WasLong || !ParamSame)
    tInfoFields::SetText(FInfo.AuthorParam, FInfo.AuthorParamSize, Long ? "" : Now.AuthorParam);
  FSharedInfo.Write(FInfo);
}

template <typename tText>
void tAutoAtsScenario::AppendNodeLines(tText& Text, const tInfoValues& Values) {
  AppendInfoLine(Text, "CURNUMBER", Values.CurNumber);
  if constexpr (std::is_base_of_v<tTextBuffer, tText>) {
    // The worker's kept lines: node numbers of up to four digits (or -1
    // for none) are written in place.
    Text += "CALL_NODE=";
    Text.AppendDec(Values.CallNode);
    Text += "\r\nOUT_NODE=";
    Text.AppendDec(Values.OutNode);
    Text += "\r\n";
  } else {
    // Node numbers are 32-bit: their digits are written without the wide
    // conversion's steps.
    char CallNode[12], OutNode[12];
    AppendPieces(Text, "CALL_NODE=", NodeText(CallNode, Values.CallNode),
                 "\r\nOUT_NODE=", NodeText(OutNode, Values.OutNode), "\r\n");
  }
}

template <typename tText>
void tAutoAtsScenario::ComposeSessionInfo(tText& Text, const tInfoValues& Values,
                                          tInfoNodeLines* Kept) {
  if (Kept && !Kept->Current) {
    tTextBuffer Lines(Kept->Text, sizeof Kept->Text);
    AppendNodeLines(Lines, Values);
    static_assert(sizeof Kept->Text < 256, "the size fits a byte");
    Kept->Size = Lines.Cut() ? 0 : static_cast<uint8_t>(Lines.size());
    Kept->Current = true;
  }
  const std::string_view Base(FBaseInfo.Text, FBaseInfo.Size);
  const std::string_view State = GetStateName(Values.State);
  const std::string_view Nodes = Kept ? std::string_view(Kept->Text, Kept->Size) : "";
  tPinParts Pin;
  if (!Base.empty() && !State.empty() && !Nodes.empty()) {
    // The worker's text, every line present and the kept ones at hand: its
    // pieces are written after one check for room. It ends with the PIN's
    // quote, so there is nothing to finish.
    GetPinParts(Pin, Values.AuthorType, Values.AuthorParam);
    AppendPieces(Text, Base, "State=", State, "\r\n", Nodes, "PIN=", Pin.Name, "=\"", Pin.Value,
                 '"');
    return;
  }
  if (!Base.empty())
    Text += Base;
  else
    AppendBaseInfoLines(Text);
  AppendInfoLine(Text, "State", State);
  if (!Nodes.empty())
    Text += Nodes;
  else
    AppendNodeLines(Text, Values);
  GetPinParts(Pin, Values.AuthorType, Values.AuthorParam);
  AppendPieces(Text, "PIN=", Pin.Name, "=\"", Pin.Value, '"');
  FinishInfoText(Text);
}

int32_t tAutoAtsScenario::GetSessionInfo(char* Buffer, uint32_t* BufferSize, int32_t* ErrorCode) {
  // On a host thread, while the worker may be changing the fields: the
  // text is composed of the copy the worker handed over.
  tInfoFields Fields;
  FSharedInfo.Read(Fields);
  std::string Text;
  Text.reserve(256);
  if (Fields.Long) {
    tLongInfoFields Long;
    {
      platform::tLockGuard Guard(FVariablesLock);
      Long = *FLongInfo;
    }
    ComposeSessionInfo(Text, {Long.State, Long.CurNumber, Long.CallNode, Long.OutNode,
                              Long.AuthorType, Long.AuthorParam});
  } else {
    ComposeSessionInfo(Text, {Fields.State, Fields.CurNumberText(), Fields.CallNode, Fields.OutNode,
                              Fields.AuthorType, Fields.AuthorParamText()});
  }
  return CopySessionInfo(Text, Buffer, BufferSize, ErrorCode);
}

void tAutoAtsScenario::PublishSessionInfo() {
  // On the worker, at a state change: the copy host threads read is brought
  // up to date, and the text is composed of the session's fields (only this
  // thread writes them) straight into the record.
  TakeInfoFields();
  unsigned char Record[kPublishSessionInfoTextOffset + kPublishBufferSize];
  char* const Text = reinterpret_cast<char*>(Record + kPublishSessionInfoTextOffset);
  // Room for the text and its zero; a longer text is not sent.
  tTextBuffer Composed(Text, kPublishBufferSize - 1);
  ComposeSessionInfo(Composed, CurrentInfoValues(), &FInfoLines);
  if (Composed.Cut()) return;
  Text[Composed.size()] = 0;
  const uint32_t Size = static_cast<uint32_t>(kPublishSessionInfoTextOffset + Composed.size() + 1);
  std::memcpy(Record, &Size, sizeof Size);
  CallHost(cmd::kPublishSessionInfo, Record, nullptr);
}

int32_t tAutoAtsScenario::OnSessionInfoRequest(const void* Record, int32_t* ErrorCode) {
  const int32_t Result = tAutoScenarioSession::OnSessionInfoRequest(Record, ErrorCode);
  PublishSessionInfo();
  return Result;
}

int32_t tAutoAtsScenario::GetParam(int32_t Number, void* Buffer, int32_t& BufferSize,
                                   int32_t* ErrorCode) {
  switch (Number) {
    case kParamDBIndex: {
      return AnswerLocally(&FOpenedDBIndex, sizeof FOpenedDBIndex, Buffer, BufferSize, ErrorCode);
    }
    case kParamCallingNumber: {
      // The InCall section holds "InCall.AON"; most calls have none of its
      // variables, and the information text asks on every change.
      const auto Read = [this](std::string& Value) {
        const tContainer& InCall = std::as_const(FVariables).InCall();
        if (!InCall.Values().empty()) Value = InCall.GetValue("AON");
      };
      const bool Handling =
          FHandlingThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
      // The thread handling the session's message sees at once that there
      // is none.
      if (Handling && std::as_const(FVariables).InCall().Values().empty()) break;
      std::string Value;
      if (Handling) {
        Read(Value);
      } else {
        platform::tLockGuard Guard(FVariablesLock);
        Read(Value);
      }
      if (Value.empty()) break;
      return AnswerLocally(Value.data(), static_cast<int32_t>(Value.size()), Buffer, BufferSize,
                           ErrorCode);
    }
    case kParamNoValue:
      SetErrorCode(ErrorCode, ecParamNotLocal);
      return rcOK;
    case kParamAONIndex: {
      const int32_t Value = IntOrMinusOne(FVariables.GetValue("InCall.AONIndex"));
      return AnswerLocally(&Value, sizeof Value, Buffer, BufferSize, ErrorCode);
    }
    case kParamCategory: {
      const int32_t Value = IntOrMinusOne(FVariables.GetValue("InCall.Category"));
      return AnswerLocally(&Value, sizeof Value, Buffer, BufferSize, ErrorCode);
    }
    case kParamAuthorizeByNum: {
      const std::string_view Value = FParams.Find("AuthorizeByNumForIn");
      if (IsBlank(Value)) break;
      return AnswerLocally(Value.data(), static_cast<int32_t>(Value.size()), Buffer, BufferSize,
                           ErrorCode);
    }
    default:
      break;
  }
  return tAutoScenarioSession::GetParam(Number, Buffer, BufferSize, ErrorCode);
}

bool tAutoAtsScenario::GetParamInt(int32_t Number, int32_t& Value) {
  int32_t Answer = 0;
  int32_t Size = sizeof Answer;
  if (GetParam(Number, &Answer, Size, nullptr) != rcOK) return false;
  Value = Answer;
  return true;
}

bool tAutoAtsScenario::GetParamText(int32_t Number, int32_t MaxBytes, std::string& Value) {
  Value.clear();
  if (MaxBytes <= 0) return false;
  // The short texts asked for on every state change need no allocation.
  char Small[128];
  std::vector<char> Large;
  char* Buffer = Small;
  if (static_cast<std::size_t>(MaxBytes) > sizeof Small) {
    Large.resize(static_cast<std::size_t>(MaxBytes));
    Buffer = Large.data();
  }
  std::string_view Text;
  if (!GetParamText(Number, Buffer, MaxBytes, Text)) return false;
  Value.assign(Text);
  return true;
}

bool tAutoAtsScenario::GetParamText(int32_t Number, char* Buffer, int32_t MaxBytes,
                                    std::string_view& Value) {
  Value = {};
  if (MaxBytes <= 0) return false;
  std::memset(Buffer, 0, static_cast<std::size_t>(MaxBytes));
  int32_t Size = MaxBytes;
  if (GetParam(Number, Buffer, Size, nullptr) != rcOK) return false;
  // The length the host reports, never past the buffer nor past a zero.
  const std::size_t Length =
      Size < 0 ? 0 : std::min<std::size_t>(Size, static_cast<std::size_t>(MaxBytes));
  Value = std::string_view(Buffer, strnlen(Buffer, Length));
  return true;
}
