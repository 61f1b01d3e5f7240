/*
 * Plays the host around a telephone session under test. Commands from the session enter through
 * OnCommand, which answers them, updates the model's nodes, timers, tariff sessions and services,
 * and appends them to FTrace; requests to be answered later wait in FPending. In the other
 * direction Enabled lists the events possible now, and Deliver turns one into a message, using up
 * the matching pending request. BeginStep has to run before Deliver, because releases are judged
 * against the nodes it resolves, and SetInfo then completes the step with what the session
 * reports. StateText and StateHash condense the result so that equal states can be recognised.
 */
#include "tests/explorer/call_model.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/codepage.h"
#include "session/command_codes.h"
#include "session/message_codes.h"
#include "tests/explorer/catalogue.h"
#include "variables/variable_container.h"

namespace explorer {

namespace {

// Upper half of the tariff request codes. A reply has the same low half under 0x10040000, so
// request 0x20040014 is answered by 0x10040014.
constexpr uint32_t kTariffFamily = 0x20040000;

// Low halves of the tariff requests and replies.
constexpr uint32_t kTarOpenSession = 0x0002;
constexpr uint32_t kTarAuthorize = 0x0014;
constexpr uint32_t kTarGetEntranceEntry = 0x0019;
constexpr uint32_t kTarCreateMTRService = 0x001E;
constexpr uint32_t kTarStartService = 0x0028;
constexpr uint32_t kTarFixService = 0x0032;
constexpr uint32_t kTarCloseService = 0x003C;
constexpr uint32_t kTarCloseSession = 0x0063;

// Length of a short tariff reply. The session id at 16 and the error fields at 24 and 28 survive
// the cut; the service id at 48 and the fields behind it do not.
constexpr uint32_t kTarHeaderSize = 48;
constexpr int32_t kGrantedSeconds = 2;
constexpr int32_t kFixPeriod = 30;
constexpr double kTermTime = 46000.5;
constexpr uint32_t kUnknownTimerId = 0x7777;
constexpr int32_t kChannelErrorCode = 0x55;
// The answer time-out: parameter 13 in seconds, as this host answers it.
constexpr int32_t kAnswerTimeOutSeconds = 30;
constexpr int32_t kTariffErrorCode = 0x33;

// Writes a field only if it fits whole; otherwise the record stays as it was and never grows. An
// int32_t at offset 8 fits a 12-byte record, at offset 10 it is dropped. Copying bytes is needed
// because many offsets, such as 1105, are unaligned.
template <typename T>
void PutAt(std::vector<uint8_t>& Record, uint32_t Offset, T Value) {
  if (Offset + sizeof Value <= Record.size())
    std::memcpy(Record.data() + Offset, &Value, sizeof Value);
}

// Fills the whole field of Room bytes, the text first and zeros after it, so nothing of an earlier
// value remains. A text of Room bytes or more is cut and gets no terminating zero.
void PutText(std::vector<uint8_t>& Record, uint32_t Offset, const std::string& Text,
             std::size_t Room) {
  for (std::size_t I = 0; I < Room && Offset + I < Record.size(); ++I)
    Record[Offset + I] = I < Text.size() ? static_cast<uint8_t>(Text[I]) : 0;
}

// Gives zero for a null record or a field that does not fit, so a missing node reads as 0 and not
// as the -1 that means no node.
template <typename T>
T GetAt(const uint8_t* Record, uint32_t Size, uint32_t Offset) {
  T Value{};
  if (Record && Offset + sizeof Value <= Size) std::memcpy(&Value, Record + Offset, sizeof Value);
  return Value;
}

// Each record begins with its own length in four bytes, the same prefix OnCommand reads from the
// session's records. Size must be at least 4 for the prefix to be stored.
std::vector<uint8_t> NewRecord(uint32_t Size) {
  std::vector<uint8_t> Record(Size, 0);
  PutAt<uint32_t>(Record, 0, Size);
  return Record;
}

// The length prefix is rewritten along with the cut, so a short record is consistent in itself and
// merely lacks its later fields.
void Truncate(std::vector<uint8_t>& Record, uint32_t Size) {
  Record.resize(Size);
  PutAt<uint32_t>(Record, 0, Size);
}

// Finds the value of the first line that starts with Name and an equals sign. An absent line and
// an empty value both return an empty string; only Found tells them apart.
std::string LineValue(const std::string& Text, const std::string& Name, bool* Found = nullptr) {
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string::npos) End = Text.size();
    // The equals sign is part of the comparison, so a longer name with the same beginning does not
    // match. For "State=Idle" End is 10 and the value starts at 6, which leaves 10 - 0 - 5 - 1 = 4
    // characters.
    if (Text.compare(Start, Name.size() + 1, Name + "=") == 0) {
      if (Found) *Found = true;
      return Text.substr(Start + Name.size() + 1, End - Start - Name.size() - 1);
    }
    // Skips one break character. With CR LF the LF then forms an empty line, which matches nothing
    // and is passed over in the next round.
    Start = End + 1;
  }
  if (Found) *Found = false;
  return {};
}

// Zero marks an event that is no report about a node. BeginStep relies on it to know whether the
// event's arguments are roles at all.
uint32_t MessageOf(eKind Kind) {
  switch (Kind) {
    case eKind::Offline:
      return msg::kChanOffline;
    case eKind::Error:
      return msg::kChanError;
    case eKind::Busy:
      return msg::kChanBusy;
    case eKind::Free:
      return msg::kChanFree;
    case eKind::Answer:
      return msg::kChanAnswer;
    case eKind::Dialing:
      return msg::kChanDialing;
    case eKind::Ready:
      return msg::kChanReady;
    case eKind::Holded:
      return msg::kChanHolded;
    case eKind::Event04:
      return msg::kChanEvent04;
    case eKind::Connected:
      return msg::kChanConnected;
    case eKind::Bridged:
      return msg::kChanBridged;
    default:
      return 0;
  }
}

// Converted to code page 1251 because it is compared byte for byte with the State value of the
// session information.
const std::string& OpeningStateText() {
  static const std::string Text = "Открытие сеанса"_cp1251;
  return Text;
}

// 64-bit FNV-1a: the byte is mixed in before the multiplication, which wraps modulo 2^64. The loop
// variable is unsigned so that Cyrillic bytes above 0x7F are not sign-extended.
uint64_t Fnv1a(const std::string& Text) {
  uint64_t Hash = 14695981039346656037ull;
  for (unsigned char C : Text) {
    Hash ^= C;
    Hash *= 1099511628211ull;
  }
  return Hash;
}

}  // namespace

// Both entries exist from the start because OnCommand counts releases and disconnects only for
// nodes already in FNodes; without them, commands sent before the call arrives would go uncounted.
tCallModel::tCallModel(const tFlow& Flow) : FFlow(Flow) {
  FNodes[kCallNode];
  FNodes[kForeignNode];
}

// Only the first seizure of a node sets its direction and position; a repeat merely marks the node
// as told. Seized is not cleared by a release, so whether a line is still held has to be judged
// with Releases as well.
void tCallModel::Seize(int32_t Node, bool Out) {
  FTold.insert(Node);
  tNodeView& View = FNodes[Node];
  if (View.Seized) return;
  View.Seized = true;
  View.Out = Out;
  // The trace length is the index of the next command to be recorded, or of the current one when
  // the seizure happens inside OnCommand.
  View.SeizedAt = FTrace.size();
}

// Every seizure gives the session another line, as a host does when a
// call asks for one a second time.
int32_t tCallModel::NewOutNode() { return FNextOutNode++; }

// Translates an event's role into a node number as things stand now; the same role can name
// another node after the next command or message. A result of -1 means that no node has the role.
int32_t tCallModel::NodeOf(eRole Role) const {
  switch (Role) {
    case eRole::Call:
      return kCallNode;
    case eRole::Out: {
      // Once the session information has node lines, the session's own view decides, even if the
      // host's bookkeeping differs. Any negative number is reduced to -1.
      if (!FInfoKey.empty()) return FInfoOut >= 0 ? FInfoOut : -1;
      // No node lines in the session information: the last line the host
      // seized for the session and has not had back.
      int32_t Held = -1;
      // There is no early exit, so the last match wins. A line counts as held while it is seized,
      // not released by the session and not reported in error.
      for (const auto& [Node, View] : FNodes)
        if (View.Out && View.Seized && View.Releases == 0 && !View.ReportedError) Held = Node;
      return Held;
    }
    case eRole::Released:
      return FLastReleasedOut >= 0 && FLastReleasedOut != NodeOf(eRole::Out) ? FLastReleasedOut
                                                                             : -1;
    // None also yields -1, but callers treat it as a legitimate message without a node, whereas -1
    // for Out or Released makes the event impossible.
    case eRole::None:
      return -1;
    default:
      return kForeignNode;
  }
}

// The tariff session a reply to no request names: the last one the host
// opened or was handed that it has not seen closed, -1 when none.
int64_t tCallModel::CurrentTariffSession() const {
  for (auto It = FTarSessions.rbegin(); It != FTarSessions.rend(); ++It)
    if (It->MustClose && !It->CloseSent) return It->Id;
  return -1;
}

// Returns 0 for done, 1 for refused and 2 for an answer that comes later as a message. The command
// is recorded in every case, refused ones included.
int32_t tCallModel::OnCommand(uint32_t Code, void* RecordPointer) {
  auto* Record = static_cast<uint8_t*>(RecordPointer);
  // The length comes from the record's first four bytes, so a non-null record must really hold as
  // many bytes as it states. A null record gets length 0 and its fields read as zero.
  const uint32_t Size = Record ? GetAt<uint32_t>(Record, 4, 0) : 0;
  const auto I32 = [&](uint32_t Offset) { return GetAt<int32_t>(Record, Size, Offset); };
  // An answer field outside the stated length is dropped, so a short record is never written past
  // its end.
  const auto Write32 = [&](uint32_t Offset, int32_t Value) {
    if (Record && Offset + 4 <= Size) std::memcpy(Record + Offset, &Value, 4);
  };

  tSentCommand Sent;
  Sent.Code = Code;
  Sent.Step = FStep;
  int32_t Result = 0;

  // Channel commands share the upper half 0x2003 and keep their node at offset 4. The make-call
  // command is left out here and takes its node in the switch, without the check for a missing
  // one.
  if ((Code & 0xFFFF0000u) == 0x20030000u && Code != cmd::kChanMakeCall) {
    Sent.Node = I32(4);
    if (Code == cmd::kChanDisconnect) Sent.Cause = I32(8);
    if (Code == cmd::kChanConnect || Code == cmd::kChanCmd0B || Code == cmd::kChanBridge)
      Sent.Node2 = I32(8);
    // NoNode flags a command that should name a node and does not. A connect of 5 with -1 is
    // flagged because both nodes count; a disconnect of 5 is not, as its second node plays no
    // part.
    if (Code == cmd::kChanCmd0E || Code == cmd::kChanCmd0C || Code == cmd::kChanCmd13 ||
        Code == cmd::kChanCmd1E || Code == cmd::kChanCmd1F)
      Sent.Node = -1;  // these records carry no node where the others do
    else
      Sent.NoNode = Sent.Node < 0 ||
                    (Sent.Node2 < 0 && (Code == cmd::kChanConnect || Code == cmd::kChanCmd0B ||
                                        Code == cmd::kChanBridge));
  }

  switch (Code) {
    // The record is packed: the periodic flag is the byte at 4, the interval lies at 5 to 8, and
    // the new id goes back at 9, where the kill command later looks for it.
    case cmd::kStartTimer: {
      const bool Periodic = Record && Size >= 5 && Record[4] != 0;
      const uint32_t Id = FNextTimer++;
      Write32(9, static_cast<int32_t>(Id));
      FTimers[Id] = {Periodic, I32(5)};
      // FTimers loses an entry when its timer is killed or spent, while FStarted keeps it. The
      // difference between the two is what a stale timer message draws on.
      FStarted[Id] = {Periodic, I32(5)};
      Sent.Timer = Id;
      break;
    }
    case cmd::kKillTimer:
      Sent.Timer = static_cast<uint32_t>(I32(9));
      FTimers.erase(Sent.Timer);
      break;
    case cmd::kGetParam: {
      const int32_t Number = I32(4);
      // The record carries the buffer's address in 32 bits. The step through uint32_t keeps an
      // address above 0x7FFFFFFF from being sign-extended where pointers are wider.
      auto* Buffer =
          reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(I32(8))));
      const int32_t Room = I32(12);
      // Integer parameters need a buffer of at least four bytes; otherwise the query fails with 1
      // and nothing is written.
      const auto Integer = [&](int32_t Value) {
        if (!Buffer || Room < 4) return 1;
        std::memcpy(Buffer, &Value, 4);
        return 0;
      };
      switch (Number) {
        case 1:  // seance time-out, ms
          Result = Integer(30000);
          break;
        case 11:  // fix period, s
          Result = Integer(60);
          break;
        case 13:  // answer time-out, s
          // Failing queries count too, since Enabled offers a different answer only during the
          // first two. An answer once chosen stays in force for all later queries of this
          // parameter.
          ++FParamQueries;
          if (!FParamAnswer)
            Result = Integer(kAnswerTimeOutSeconds);
          else if (*FParamAnswer == eParamAnswer::Fails)
            Result = 1;
          else
            Result = Integer(*FParamAnswer == eParamAnswer::Negative ? -1 : 0);
          break;
        case 5:
        case 6:
        case 9:
        case 10:
        case 14:
        case 29:
          Result = Integer(0);
          break;
        case 8: {
          const std::string Number8 = kCallingNumber;
          if (!Buffer || Room <= 0) {
            Result = 1;
            break;
          }
          // The terminating zero is copied only if there is room for it. A ten-character number
          // with Room 5 gives its first five characters and no zero.
          const std::size_t Count =
              std::min<std::size_t>(Number8.size() + 1, static_cast<std::size_t>(Room));
          std::memcpy(Buffer, Number8.c_str(), Count);
          Result = 0;
          break;
        }
        default:
          Result = 1;
      }
      break;
    }
    case cmd::kPublishSessionInfo:
      // The text follows the length field, so a record of four bytes or less has none. The state
      // goes into the trace only; FState changes when SetInfo is called.
      if (Record && Size > 4) {
        const auto* Start = reinterpret_cast<const char*>(Record + 4);
        // The search stops at the end of the record, so a text without a terminating zero is taken
        // up to that end.
        const void* Zero = std::memchr(Start, 0, Size - 4);
        const std::string Text(Start, Zero ? static_cast<const char*>(Zero) - Start : Size - 4);
        Sent.State = LineValue(Text, "State");
      }
      break;
    case cmd::kNotifyClosed:
      FEnded = true;
      break;
    case cmd::kSendRedirectResult:
      FRedirectResultSent = true;
      // The refusal serves one command: the flag is cleared as it is used, and a repeated attempt
      // succeeds.
      if (FRedirectResultRefuses) {
        FRedirectResultRefuses = false;
        Result = 1;
      }
      break;
    // The outcome is 1 at offset 12 with a code at 16, or 0 at 12 with the new node at 20. A later
    // MakeCallReply uses the same offsets, so the session can read both forms of answer alike.
    case cmd::kChanMakeCall:
      Sent.Node = I32(4);
      FMakeCallSent = true;
      switch (FMakeCallAnswer) {
        case eMakeCallAnswer::Pending:
          if (Record)
            FPending.push_back({Code, std::vector<uint8_t>(Record, Record + Size), FTrace.size()});
          Result = 2;
          break;
        case eMakeCallAnswer::RefuseBusy:
        case eMakeCallAnswer::RefuseNoLines:
          Write32(12, 1);
          Write32(16, FMakeCallAnswer == eMakeCallAnswer::RefuseBusy ? 0x4000033 : 0x4000012);
          Result = 1;
          break;
        case eMakeCallAnswer::AtOnce: {
          const int32_t Node = NewOutNode();
          Write32(12, 0);
          Write32(20, Node);
          Seize(Node, true);
          Result = 0;
          break;
        }
      }
      // A prepared answer holds for one call only; the next request waits for its reply again.
      FMakeCallAnswer = eMakeCallAnswer::Pending;
      break;
    // Works as the make-call request does: either one prepared refusal, or a copy of the record
    // that waits until a PluginReply event takes it.
    case cmd::kPluginRequest:
      FPluginAsked = true;
      if (FPluginRefuses) {
        FPluginRefuses = false;
        Result = 1;
      } else {
        if (Record)
          FPending.push_back({Code, std::vector<uint8_t>(Record, Record + Size), FTrace.size()});
        Result = 2;
      }
      break;
    case cmd::kChanRelease: {
      const int32_t Node = Sent.Node;
      // The nodes are those BeginStep resolved for the event being handled, or -1 when the event
      // is no node report.
      const bool Named = Node == FCurrentNodes[0] || Node == FCurrentNodes[1];
      const bool ReportEvent = FCurrentCode == msg::kChanOffline ||
                               FCurrentCode == msg::kChanError || FCurrentCode == msg::kChanFree ||
                               FCurrentCode == msg::kChanConnected;
      // A release is foreign if it gives back a line the session does not hold. With CALL_NODE 1
      // and OUT_NODE 7, releasing 9 in answer to a free report on 9 is foreign. Without node lines
      // only kForeignNode can be told apart, hence the check of FInfoKey.
      Sent.ForeignRelease = Node == kForeignNode || (ReportEvent && Named && !FInfoKey.empty() &&
                                                     Node != FInfoCall && Node != FInfoOut);
      if (FNodes.count(Node)) {
        // The two counters stay separate because Releases decides whether a line is still held; a
        // foreign release must not make the model take it as given back.
        ++(Sent.ForeignRelease ? FNodes[Node].ForeignReleases : FNodes[Node].Releases);
        if (FNodes[Node].Out && !Sent.ForeignRelease) FLastReleasedOut = Node;
      }
      break;
    }
    case cmd::kChanDisconnect:
      if (FNodes.count(Sent.Node)) {
        ++FNodes[Sent.Node].Disconnects;
        if (Sent.Cause != 0) ++FNodes[Sent.Node].CauseDisconnects;
      }
      break;
    default:
      if ((Code & 0xFFFF0000u) == kTariffFamily) {
        // Read before AnswerTariff runs, which stores a new id at the same offset. The trace
        // therefore shows what the session sent in an open request and not the id it received.
        Sent.TarSession = GetAt<int64_t>(Record, Size, 16);
        const uint32_t Low = Code & 0xFFFFu;
        if (Low == kTarStartService || Low == kTarFixService || Low == kTarCloseService)
          Sent.Service = I32(48);
        if (Low == kTarCloseService) Sent.Cause = I32(64);
        Result = AnswerTariff(Code, Record, Size);
      }
      break;
  }
  Sent.Result = Result;
  // Appended last, so FTrace.size() is the command's own index all the while it is handled. The
  // positions stored with pending requests and seizures depend on this order.
  FTrace.push_back(std::move(Sent));
  return Result;
}

// Close commands are noted before the host decides on its answer, so a close that is refused still
// counts as sent. The results mean the same as in OnCommand.
int32_t tCallModel::AnswerTariff(uint32_t Code, uint8_t* Record, uint32_t Size) {
  const uint32_t Low = Code & 0xFFFFu;
  if (Low == kTarCloseService) {
    const int32_t Service = GetAt<int32_t>(Record, Size, 48);
    for (tServiceView& View : FServices)
      if (View.Id == Service) {
        View.CloseSent = true;
        ++View.Closes;
      }
  }
  if (Low == kTarCloseSession) {
    const int64_t Id = GetAt<int64_t>(Record, Size, 16);
    for (tTariffSessionView& View : FTarSessions)
      if (View.Id == Id) {
        View.CloseSent = true;
        ++View.Closes;
      }
  }
  if (FTariffAnswer == eTariffAnswer::Refuse) return 1;
  // Only these four requests can be answered in their own record. The others go to FPending even
  // when the host is set to answer at once.
  const bool AnsweredInRecord = Low == kTarStartService || Low == kTarFixService ||
                                Low == kTarCloseService || Low == kTarCloseSession;
  switch (Low) {
    case kTarOpenSession: {
      const int64_t Id = FNextTariffSession++;
      // The id is written before the request is copied to FPending, so the later reply names this
      // session. The eight bytes at 16 need a record of at least 24.
      if (Record && Size >= 24) std::memcpy(Record + 16, &Id, 8);
      FTarSessions.push_back({Id, true, false, 0});
      break;
    }
    case kTarAuthorize:
    case kTarGetEntranceEntry:
    case kTarCreateMTRService:
    case kTarStartService:
    case kTarFixService:
    case kTarCloseService:
    case kTarCloseSession:
      break;
    default:
      return 1;
  }
  if (!Record) return 1;
  if (FTariffAnswer == eTariffAnswer::AtOnce && AnsweredInRecord) {
    // The reply is built in a copy because FillTariffReply works on a vector. The Ok variant never
    // shortens it, so exactly Size bytes can be copied back.
    std::vector<uint8_t> Reply(Record, Record + Size);
    FillTariffReply(Code, Reply, eTariffReply::Ok);
    std::memcpy(Record, Reply.data(), Size);
    return 0;
  }
  FPending.push_back({Code, std::vector<uint8_t>(Record, Record + Size), FTrace.size()});
  return 2;
}

// Writes the reply's fields over a copy of the request, which leaves the length, the session at 16
// and the service at 48 as they were. Fields beyond the end of a small record are dropped by
// PutAt.
void tCallModel::FillTariffReply(uint32_t RequestCode, std::vector<uint8_t>& Record,
                                 eTariffReply Variant) {
  const bool Failed = Variant == eTariffReply::Failed;
  PutAt<int32_t>(Record, 24, Failed ? kTariffErrorCode : 0);
  PutAt<int32_t>(Record, 28, Failed ? 1 : 0);
  PutAt<int32_t>(Record, 40, 7);
  const int32_t Granted = Variant == eTariffReply::ZeroGranted ? 0 : kGrantedSeconds;
  switch (RequestCode & 0xFFFFu) {
    case kTarOpenSession:
      PutAt<int32_t>(Record, 186, 0x77);
      PutText(Record, 194, kCallingNumber, 65);
      break;
    case kTarGetEntranceEntry:
      PutText(Record, 125, "", 1);
      break;
    case kTarCreateMTRService:
      // The number is only read here. The caller has to register the service with FNextService++
      // afterwards; counting up first would make the reply name a service other than the
      // registered one.
      PutAt<int32_t>(Record, 1166, FNextService);
      PutAt<int32_t>(Record, 1170, kFixPeriod);
      PutAt<double>(Record, 1174, kTermTime);
      PutAt<int32_t>(Record, 1182, Granted);
      break;
    case kTarStartService:
      PutAt<double>(Record, 1178, kTermTime);
      PutAt<int32_t>(Record, 1186, Granted);
      break;
    case kTarFixService:
      PutAt<double>(Record, 1110, kTermTime);
      PutAt<int32_t>(Record, 1118, Granted);
      break;
    case kTarCloseService:
      PutAt<int64_t>(Record, 1105, 125);
      PutAt<int32_t>(Record, 1113, 643);
      break;
    default:
      break;
  }
  // Comes last, so that the fields written above are cut off too and the length prefix becomes 48.
  if (Variant == eTariffReply::Short) Truncate(Record, kTarHeaderSize);
}

// Gives the oldest waiting request with this code. The pointer leads into FPending and must not be
// used after TakePending or another addition.
const tCallModel::tPending* tCallModel::FindPending(uint32_t Code) const {
  for (const tPending& Pending : FPending)
    if (Pending.Code == Code) return &Pending;
  return nullptr;
}

// Removes one request, the same one FindPending returns, so equal requests are answered in the
// order they were sent.
void tCallModel::TakePending(uint32_t Code) {
  for (auto It = FPending.begin(); It != FPending.end(); ++It)
    if (It->Code == Code) {
      FPending.erase(It);
      return;
    }
}

// Builds a report about one node and records its effect on the model at once, so it may be called
// only for a message that really is delivered. An error record has 12 bytes, the others 13.
std::optional<tMessage> tCallModel::NodeMessage(uint32_t Code, const tEvent& Event) {
  const auto Role = static_cast<eRole>(Event.A);
  const int32_t Node = NodeOf(Role);
  if ((Role == eRole::Out || Role == eRole::Released) && Node < 0) return std::nullopt;
  if (!FCallArrived) return std::nullopt;
  tMessage Message{Code, NewRecord(Code == msg::kChanError ? 12 : 13)};
  PutAt<int32_t>(Message.Record, 4, Node);
  if (Code == msg::kChanError) PutAt<int32_t>(Message.Record, 8, kChannelErrorCode);
  // A busy report carries its cause at offset 8. Positive causes are also kept in FBusyCauses.
  if (Code == msg::kChanBusy) PutAt<int32_t>(Message.Record, 8, Event.B);
  if (Code == msg::kChanBusy && Event.B > 0) FBusyCauses.push_back(Event.B);
  // Has to come before the lookup below, which would otherwise create an entry for node -1.
  if (Node < 0) return Message;
  FTold.insert(Node);
  tNodeView& View = FNodes[Node];
  // Busy on the call node counts as the call having gone off-line; busy on an outgoing line does
  // not.
  if (Code == msg::kChanOffline || (Code == msg::kChanBusy && Node == kCallNode))
    View.ReportedOffline = true;
  if (Code == msg::kChanError) {
    View.ReportedError = true;
    // The host has taken the line back.
    if (View.Out) FLastReleasedOut = Node;
  }
  return Message;
}

// The record a tariffing subsystem sends for a request it was never asked
// (a request it retried): the reply's length, the tariff session it
// concerns, and the fields of the reply.
std::optional<tMessage> tCallModel::UnaskedTariffReply(uint32_t RequestCode, eTariffReply Variant) {
  const uint32_t Low = RequestCode & 0xFFFFu;
  // The request's record is missing here, so the length must be given for each reply. Each one has
  // room for what FillTariffReply writes: the start reply ends its last field at 1186 + 4 = 1190
  // of 1194 bytes.
  uint32_t Size = 0;
  switch (Low) {
    case kTarOpenSession:
      Size = 271;
      break;
    case kTarAuthorize:
      Size = 927;
      break;
    case kTarGetEntranceEntry:
      Size = 401;
      break;
    case kTarCreateMTRService:
      Size = 1328;
      break;
    case kTarStartService:
      Size = 1194;
      break;
    case kTarFixService:
      Size = 1146;
      break;
    case kTarCloseService:
      Size = 1270;
      break;
    case kTarCloseSession:
      Size = 1093;
      break;
    default:
      return std::nullopt;
  }
  tMessage Message{0x10040000u | Low, NewRecord(Size)};
  PutAt<int32_t>(Message.Record, 12, 1);
  int64_t Session = CurrentTariffSession();
  const bool Ok = Variant == eTariffReply::Ok || Variant == eTariffReply::ZeroGranted;
  if (Low == kTarOpenSession && Session < 0) {
    // A late copy names the tariff session the host opened for the call,
    // closed since or not; with none opened, one opened for a request the
    // host retried.
    if (!FTarSessions.empty()) {
      // No new session is added here, because this branch only repeats a known id.
      Session = FTarSessions.back().Id;
    } else if (Ok) {
      Session = FNextTariffSession++;
      FTarSessions.push_back({Session, true, false, 0});
    }
  }
  PutAt<int64_t>(Message.Record, 16, Session);
  // The service a reply names: the last one created and not closed; a
  // create reply with none open brings one the host created for a
  // request it retried.
  int32_t Service = -1;
  for (auto It = FServices.rbegin(); It != FServices.rend() && Service < 0; ++It)
    if (!It->CloseSent) Service = It->Id;
  // Settled before the reply is filled. With none open and FNextService at 5, the reply names 5
  // and service 5 is registered; with service 4 open, the number at 1166 is replaced by 4 and
  // nothing is added.
  const bool Creates = Low == kTarCreateMTRService && Ok && Service < 0;
  if (Low == kTarStartService || Low == kTarFixService || Low == kTarCloseService)
    PutAt<int32_t>(Message.Record, 48, Service);
  FillTariffReply(RequestCode, Message.Record, Variant);
  if (Low == kTarCreateMTRService && Service >= 0) PutAt<int32_t>(Message.Record, 1166, Service);
  if (Creates) FServices.push_back({FNextService++, FTrace.size(), false, 0});
  // A close reply says the tariffing subsystem has closed what it names.
  if (Low == kTarCloseSession && Variant == eTariffReply::Ok)
    for (tTariffSessionView& View : FTarSessions)
      if (View.Id == Session) View.MustClose = false;
  // Closes stays unchanged because it counts the session's own close commands, and this closing
  // came from the other side.
  if (Low == kTarCloseService && Variant == eTariffReply::Ok)
    for (tServiceView& View : FServices)
      if (View.Id == Service) View.CloseSent = true;
  return Message;
}

// Applies the event to the model and returns the message for the session. No value means the event
// cannot happen now; an empty message means it took effect as a mere change of the host's
// settings.
std::optional<tMessage> tCallModel::Deliver(const tEvent& Event) {
  switch (Event.Kind) {
    case eKind::CallingNumber: {
      tMessage Message{msg::kChanAON, NewRecord(45)};
      PutText(Message.Record, 8, kCallingNumber, 37);
      return Message;
    }
    case eKind::IncomingCall: {
      // Only the first copy makes the call arrive and seizes its node; later copies repeat the
      // message alone.
      if (!FCallArrived) {
        FCallArrived = true;
        Seize(kCallNode);
      }
      tMessage Message{msg::kChanIncomingCall, NewRecord(155)};
      PutAt<int32_t>(Message.Record, 4, kCallNode);
      PutText(Message.Record, 8, kReceivedNumber, 65);
      PutText(Message.Record, 118, kRouteName, 33);
      return Message;
    }
    case eKind::Digit: {
      if (!FCallArrived) return std::nullopt;
      tMessage Message{msg::kChanDigit, NewRecord(17)};
      PutAt<int32_t>(Message.Record, 4, kCallNode);
      PutAt<int32_t>(Message.Record, 8, 5);
      PutAt<int32_t>(Message.Record, 12, 1);
      return Message;
    }
    case eKind::Offline:
    case eKind::Error:
    case eKind::Busy:
    case eKind::Free:
    case eKind::Answer:
    case eKind::Dialing:
    case eKind::Ready:
    case eKind::Holded:
    case eKind::Event04:
      return NodeMessage(MessageOf(Event.Kind), Event);
    case eKind::Connected:
    case eKind::Bridged: {
      if (!FCallArrived) return std::nullopt;
      const auto RoleA = static_cast<eRole>(Event.A);
      const auto RoleB = static_cast<eRole>(Event.B);
      const int32_t A = NodeOf(RoleA);
      const int32_t B = NodeOf(RoleB);
      // Separates a role that has no node at the moment from None, whose -1 is sent on as it is.
      const auto Missing = [](eRole Role, int32_t Node) {
        return (Role == eRole::Out || Role == eRole::Released) && Node < 0;
      };
      if (Missing(RoleA, A) || Missing(RoleB, B)) return std::nullopt;
      const uint32_t Code = MessageOf(Event.Kind);
      tMessage Message{Code, NewRecord(Code == msg::kChanConnected ? 13 : 12)};
      PutAt<int32_t>(Message.Record, 4, A);
      PutAt<int32_t>(Message.Record, 8, B);
      for (int32_t Node : {A, B})
        if (Node >= 0) FTold.insert(Node);
      return Message;
    }
    case eKind::MakeCallReply: {
      const tPending* Pending = FindPending(cmd::kChanMakeCall);
      // An unasked reply starts from an empty record. Otherwise the request's copy is used, which
      // keeps the fields the session filled in.
      tMessage Message{msg::kChanMakeCall, Pending ? Pending->Record : NewRecord(172)};
      if (Message.Record.size() < 172) Message.Record.resize(172, 0);
      // States 172 whatever length the request gave, since a longer record is not cut by the line
      // before.
      PutAt<uint32_t>(Message.Record, 0, 172);
      switch (static_cast<eMakeCallReply>(Event.A)) {
        case eMakeCallReply::Seized: {
          // An unasked reply seizes a line too, so two such replies leave the session with two
          // different nodes.
          const int32_t Node = NewOutNode();
          PutAt<int32_t>(Message.Record, 12, 0);
          PutAt<int32_t>(Message.Record, 16, 0);
          PutAt<int32_t>(Message.Record, 20, Node);
          Seize(Node, true);
          break;
        }
        case eMakeCallReply::Busy:
          PutAt<int32_t>(Message.Record, 12, 1);
          PutAt<int32_t>(Message.Record, 16, 0x4000033);
          break;
        case eMakeCallReply::NoLines:
          PutAt<int32_t>(Message.Record, 12, 1);
          PutAt<int32_t>(Message.Record, 16, 0x4000012);
          break;
        case eMakeCallReply::OtherError:
          PutAt<int32_t>(Message.Record, 12, 1);
          PutAt<int32_t>(Message.Record, 16, 0x4000099);
          break;
        case eMakeCallReply::Short:
          // The result fields are not written for this variant, so offsets 12 to 23 still hold
          // whatever the request contained.
          Truncate(Message.Record, 100);
          break;
      }
      if (Pending) TakePending(cmd::kChanMakeCall);
      FLastMakeCall = Message;
      return Message;
    }
    case eKind::TariffReply: {
      // The event carries the reply code while FPending is keyed by request codes: 0x10040014
      // becomes 0x20040014.
      const uint32_t RequestCode = (static_cast<uint32_t>(Event.A) & 0xFFFFu) | kTariffFamily;
      const auto Variant = static_cast<eTariffReply>(Event.B);
      const tPending* Pending = FindPending(RequestCode);
      std::optional<tMessage> Reply;
      if (!Pending) {
        Reply = UnaskedTariffReply(RequestCode, Variant);
      } else {
        Reply = tMessage{static_cast<uint32_t>(Event.A), Pending->Record};
        FillTariffReply(RequestCode, Reply->Record, Variant);
        const uint32_t Low = RequestCode & 0xFFFFu;
        // The session was registered when the request was sent. Since opening it failed, nobody
        // has to close it; its id is read from the pending copy, where AnswerTariff put it.
        if (Low == kTarOpenSession && Variant == eTariffReply::Failed) {
          const int64_t Id = GetAt<int64_t>(Pending->Record.data(),
                                            static_cast<uint32_t>(Pending->Record.size()), 16);
          for (tTariffSessionView& View : FTarSessions)
            if (View.Id == Id) View.MustClose = false;
        }
        // Registers the number FillTariffReply has just written. Failed and short replies create
        // no service.
        if (Low == kTarCreateMTRService &&
            (Variant == eTariffReply::Ok || Variant == eTariffReply::ZeroGranted))
          FServices.push_back({FNextService++, FTrace.size(), false, 0});
        // Pending points into FPending, so the entry goes only after its record has been read for
        // the last time.
        TakePending(RequestCode);
      }
      if (Reply) FLastTariff[static_cast<uint32_t>(Event.A)] = *Reply;
      return Reply;
    }
    case eKind::PluginReply: {
      const auto Variant = static_cast<ePluginReply>(Event.A);
      // The lengths are given explicitly because the answers may consist of zero bytes, at which a
      // plain C string would end.
      std::string Data;
      switch (Variant) {
        case ePluginReply::Setup:
        case ePluginReply::ForeignName:
          Data = std::string("\x01\x01", 2) + FFlow.SetupText;
          break;
        case ePluginReply::Changed:
          Data = std::string("\x01\x01", 2) + FFlow.ChangedText;
          break;
        case ePluginReply::DatabaseError:
          Data = std::string(1, '\0');
          break;
        case ePluginReply::NoParams:
          Data = std::string(2, '\0');
          break;
        case ePluginReply::NotParams:
          Data = std::string(3, '\0');
          break;
      }
      // The header takes 77 bytes: the name at 4 to 68, the data length at 69 and the data offset
      // at 73. Two bytes of data make a record of 79.
      tMessage Message{msg::kPluginReply, NewRecord(static_cast<uint32_t>(77 + Data.size()))};
      PutText(Message.Record, 4, Variant == ePluginReply::ForeignName ? "OtherPlugin" : kPluginName,
              65);
      PutAt<int32_t>(Message.Record, 69, static_cast<int32_t>(Data.size()));
      PutAt<int32_t>(Message.Record, 73, 77);
      std::memcpy(Message.Record.data() + 77, Data.data(), Data.size());
      // Another plug-in's answer leaves the session's own request waiting.
      if (Variant != ePluginReply::ForeignName) TakePending(cmd::kPluginRequest);
      FLastPlugin = Message;
      return Message;
    }
    case eKind::Again: {
      // The host sends a reply once more, byte for byte: nothing changes on
      // its side.
      if (Event.A == static_cast<int32_t>(eAgain::MakeCall)) {
        const auto Size =
            FLastMakeCall ? static_cast<uint32_t>(FLastMakeCall->Record.size()) : uint32_t{0};
        // Notes the first time a successful reply is repeated after its line was released. The
        // size check excludes short replies, whose node field would mean nothing. If node 7 was
        // released and its reply comes again with 12 commands in the trace, the value becomes 12.
        if (FLastMakeCall && FStaleResultAt < 0 && Size >= 172 &&
            GetAt<int32_t>(FLastMakeCall->Record.data(), Size, 12) == 0) {
          const auto Node = FNodes.find(GetAt<int32_t>(FLastMakeCall->Record.data(), Size, 20));
          if (Node != FNodes.end() && Node->second.Releases > 0)
            FStaleResultAt = static_cast<long>(FTrace.size());
        }
        return FLastMakeCall;
      }
      if (Event.A == static_cast<int32_t>(eAgain::Plugin)) return FLastPlugin;
      const auto Found = FLastTariff.find(static_cast<uint32_t>(Event.A));
      if (Found == FLastTariff.end()) return std::nullopt;
      return Found->second;
    }
    case eKind::StaleTimer: {
      // Goes backwards to the latest started timer that is no longer running, whether it was
      // killed or has expired.
      for (auto It = FStarted.rbegin(); It != FStarted.rend(); ++It) {
        if (FTimers.count(It->first)) continue;
        tMessage Message{msg::kTimer, NewRecord(12)};
        PutAt<uint32_t>(Message.Record, 4, It->first);
        return Message;
      }
      return std::nullopt;
    }
    case eKind::ParamAnswer:
      FParamAnswer = static_cast<eParamAnswer>(Event.A);
      return tMessage{};
    case eKind::Timer: {
      for (const auto& [Id, Timer] : FTimers) {
        // Timers are matched by kind and interval and not by id, so an event keeps its meaning in
        // runs where the ids differ.
        if (Timer.first != (Event.A != 0) || Timer.second != Event.B) continue;
        tMessage Message{msg::kTimer, NewRecord(12)};
        PutAt<uint32_t>(Message.Record, 4, Id);
        // Id refers to the entry being erased, so the message is filled first and the loop is left
        // straight after. The tick count stops at 3, which keeps endless ticking from producing
        // ever new states.
        if (!Timer.first)
          FTimers.erase(Id);  // a one-shot timer is spent
        else if (Event.B == 1000 && FTicks < 3)
          ++FTicks;
        return Message;
      }
      return std::nullopt;
    }
    case eKind::UnknownTimer: {
      tMessage Message{msg::kTimer, NewRecord(12)};
      PutAt<uint32_t>(Message.Record, 4, kUnknownTimerId);
      return Message;
    }
    case eKind::CloseRequest:
      return tMessage{msg::kClose, {}};
    case eKind::Shutdown:
      // Keeps the position of the first shutdown only; repeats send the message again without
      // moving it.
      if (FShutdownAt < 0) FShutdownAt = static_cast<long>(FTrace.size());
      return tMessage{msg::kShutdown, {}};
    case eKind::InfoRequest:
      return tMessage{msg::kSessionInfoRequest, {}};
    case eKind::Redirect: {
      if (FCallArrived) return std::nullopt;
      FCallArrived = true;
      // The value also goes into the record at 46. Zero or more announces a batch, which Enabled
      // then still offers after the hand-over.
      FRedirectWantsBatch = Event.A >= 0;
      Seize(kCallNode);
      // The carried tariff session is entered like one the session opened itself, so from here on
      // it counts as the current one.
      FTarSessions.push_back({kCarriedTariffSession, true, false, 0});
      tVariableContainer Variables;
      Variables.SetValue("InCall.Node", std::to_string(kCallNode));
      Variables.SetValue("InCall.AON", kCallingNumber);
      Variables.SetValue("InCall.NumberIn", kReceivedNumber);
      Variables.SetValue("InCall.CallRootName", kRouteName);
      const std::string Text = Variables.GetPackedText();
      // The variables follow a 50-byte header that gives their offset at 4 and their length at 8.
      // A text of 30 bytes makes a record of 80.
      tMessage Message{msg::kRedirectIn, NewRecord(static_cast<uint32_t>(50 + Text.size()))};
      PutAt<int32_t>(Message.Record, 4, 50);
      PutAt<int32_t>(Message.Record, 8, static_cast<int32_t>(Text.size()));
      PutAt<int64_t>(Message.Record, 16, kCarriedTariffSession);
      PutAt<int32_t>(Message.Record, 24, 0x55);
      PutAt<int32_t>(Message.Record, 30, 1);
      PutAt<int32_t>(Message.Record, 34, 2);
      PutAt<int32_t>(Message.Record, 38, 3);
      PutAt<int32_t>(Message.Record, 42, 4);
      PutAt<int32_t>(Message.Record, 46, Event.A);
      std::memcpy(Message.Record.data() + 50, Text.data(), Text.size());
      return Message;
    }
    case eKind::MessageBatch: {
      FBatchDelivered = true;
      FBatchAt = static_cast<long>(FTrace.size());
      // One kept message: an off-line report of the call node.
      tMessage Message{msg::kMessageBatch, NewRecord(20 + 24 + 13)};
      // The 57 bytes are a header of 20, an entry header of 24 and the message of 13. The entry
      // starts at 20 with its length 37; the message starts at 20 + 24 = 44, so the 13 stored
      // there is also its own length prefix, and its node lies at 48.
      PutAt<uint32_t>(Message.Record, 12, 1);
      PutAt<uint32_t>(Message.Record, 16, 20);
      PutAt<uint32_t>(Message.Record, 20, 24 + 13);
      PutAt<uint32_t>(Message.Record, 24, msg::kChanOffline);
      PutAt<int32_t>(Message.Record, 32, -1);
      PutAt<uint32_t>(Message.Record, 40, 24);
      PutAt<uint32_t>(Message.Record, 44, 13);
      PutAt<int32_t>(Message.Record, 48, kCallNode);
      return Message;
    }
    case eKind::TariffAnswers:
      // Stays in force until the next such event, unlike the prepared make-call answer, which
      // serves once.
      FTariffAnswer = static_cast<eTariffAnswer>(Event.A);
      return tMessage{};
    case eKind::MakeCallAnswer:
      FMakeCallAnswer = static_cast<eMakeCallAnswer>(Event.A);
      return tMessage{};
    case eKind::PluginRefuses:
      FPluginRefuses = true;
      return tMessage{};
    case eKind::RedirectResultRefuses:
      FRedirectResultRefuses = true;
      return tMessage{};
  }
  return std::nullopt;
}

// Filters the catalogue by what the host could send in the present state and changes nothing
// itself. Kinds without a rule of their own are offered until the session has ended.
std::vector<tEvent> tCallModel::Enabled() const {
  std::vector<tEvent> Events;
  if (FEnded) return Events;
  // Only Out and Released can lack a node. None and the other roles are possible at any time.
  const auto Has = [&](int32_t Role) {
    const auto R = static_cast<eRole>(Role);
    return (R != eRole::Out && R != eRole::Released) || NodeOf(R) >= 0;
  };
  // A session that has not reported a state yet counts as opening.
  const bool Opening = FState.empty() || FState == OpeningStateText();
  for (const tEvent& Event : Catalogue()) {
    bool Offered = true;
    switch (Event.Kind) {
      // The call comes to a session that waits for it: once the session
      // has begun to close (a reply to no request may close it before),
      // the host has no call to give it. Later copies of the call
      // information are offered in every state.
      case eKind::IncomingCall:
        Offered = !FFlow.OffersHandOver && (FCallArrived || Opening);
        break;
      case eKind::Redirect:
        Offered = FFlow.OffersHandOver && !FCallArrived && Opening;
        break;
      // The batch comes once, either ahead of the hand-over or after one that announced it.
      case eKind::MessageBatch:
        Offered =
            FFlow.OffersHandOver && !FBatchDelivered && (!FCallArrived || FRedirectWantsBatch);
        break;
      case eKind::RedirectResultRefuses:
        Offered = FFlow.OffersHandOver && !FRedirectResultSent && !FRedirectResultRefuses;
        break;
      case eKind::Digit:
        Offered = FCallArrived;
        break;
      case eKind::Offline:
      case eKind::Error:
      case eKind::Busy:
      case eKind::Free:
      case eKind::Answer:
      case eKind::Dialing:
      case eKind::Ready:
      case eKind::Holded:
      case eKind::Event04:
        Offered = FCallArrived && Has(Event.A);
        break;
      case eKind::Connected:
      case eKind::Bridged:
        Offered = FCallArrived && Has(Event.A) && Has(Event.B);
        break;
      case eKind::Again:
        Offered = Event.A == static_cast<int32_t>(eAgain::MakeCall) ? FLastMakeCall.has_value()
                  : Event.A == static_cast<int32_t>(eAgain::Plugin)
                      ? FLastPlugin.has_value()
                      : FLastTariff.count(static_cast<uint32_t>(Event.A)) > 0;
        break;
      case eKind::Timer: {
        // The catalogue's entry is only a placeholder: the events are made from the running
        // timers. Two one-shot timers of the same interval give a single event, since Deliver
        // could not tell them apart.
        Offered = false;
        std::set<std::pair<bool, int32_t>> Timers;
        for (const auto& [Id, Timer] : FTimers)
          if (Timers.insert(Timer).second)
            Events.push_back(tEvent{eKind::Timer, Timer.first ? 1 : 0, Timer.second});
        break;
      }
      case eKind::StaleTimer:
        // Every running timer is in FStarted too, so a larger count there proves that at least one
        // is no longer running.
        Offered = FStarted.size() > FTimers.size();
        break;
      case eKind::TariffAnswers:
        // Choosing the mode already in force would change nothing, so only the other modes are
        // offered.
        Offered = Event.A != static_cast<int32_t>(FTariffAnswer);
        break;
      case eKind::MakeCallAnswer:
        Offered = !FMakeCallSent && FMakeCallAnswer == eMakeCallAnswer::Pending;
        break;
      case eKind::PluginRefuses:
        Offered = !FPluginAsked && !FPluginRefuses;
        break;
      case eKind::ParamAnswer:
        // Open asks for it (and keeps nothing), the dialling report for the
        // answer time-out: the answer matters until that second query.
        Offered = FParamQueries < 2 && !FParamAnswer;
        break;
      default:
        break;
    }
    if (Offered) Events.push_back(Event);
  }
  return Events;
}

// Picks the oldest close request sent at trace position Since or later and gives the event that
// answers it with variant 0. Other waiting requests are passed over.
std::optional<tEvent> tCallModel::ClosingReply(std::size_t Since) const {
  for (const tPending& Pending : FPending) {
    if (Pending.SentAt < Since) continue;
    const uint32_t Low = Pending.Code & 0xFFFFu;
    if ((Pending.Code & 0xFFFF0000u) == kTariffFamily &&
        (Low == kTarCloseService || Low == kTarCloseSession))
      return tEvent{eKind::TariffReply, static_cast<int32_t>(0x10040000u | Low), 0};
  }
  return std::nullopt;
}

// Answers the oldest waiting request, so delivering the result and asking again works through
// FPending in order until no value is returned.
std::optional<tEvent> tCallModel::DefaultReply() const {
  if (FPending.empty()) return std::nullopt;
  const uint32_t Code = FPending.front().Code;
  if (Code == cmd::kChanMakeCall) return tEvent{eKind::MakeCallReply, 0};
  if (Code == cmd::kPluginRequest) return tEvent{eKind::PluginReply, 0};
  return tEvent{eKind::TariffReply, static_cast<int32_t>(0x10040000u | (Code & 0xFFFFu)), 0};
}

// Takes over the information text the session publishes. FInfoKey is filled only if both node
// lines are present, and its being empty tells the other methods that the session's nodes are
// unknown.
void tCallModel::SetInfo(const std::string& Text) {
  bool HasCall = false;
  bool HasOut = false;
  FState = LineValue(Text, "State");
  const std::string CallNode = LineValue(Text, "CALL_NODE", &HasCall);
  const std::string OutNode = LineValue(Text, "OUT_NODE", &HasOut);
  // An empty, non-numeric or too large value throws inside and becomes -1; digits followed by
  // other text give the leading number.
  const auto Number = [](const std::string& Value) {
    try {
      return static_cast<int32_t>(std::stol(Value));
    } catch (...) {
      return -1;
    }
  };
  FInfoCall = HasCall ? Number(CallNode) : -1;
  FInfoOut = HasOut ? Number(OutNode) : -1;
  // Joins the values that tell two reports apart, for example "Talk|123|1|7|" with an empty last
  // field.
  FInfoKey = HasCall && HasOut ? FState + "|" + LineValue(Text, "CURNUMBER") + "|" + CallNode +
                                     "|" + OutNode + "|" + LineValue(Text, "PIN")
                               : std::string();
  if (FInfoKey.empty())
    FStateKey = FState;
  else
    FStateKey = FInfoKey;
  // Only the first report after BeginStep completes the step; later ones leave it alone, and a
  // report before any step finds nothing to fill.
  if (!FSteps.empty() && !FSteps.back().HasAfter) {
    tStepView& Step = FSteps.back();
    Step.HasAfter = true;
    Step.CallAfter = FInfoCall;
    Step.OutAfter = FInfoOut;
    Step.StateAfter = FState;
  }
}

// Opens a step and resolves the event's roles before Deliver changes them: an error on the
// outgoing line can make Out mean another node or none. The values from before come from the last
// SetInfo.
void tCallModel::BeginStep(int Step, const std::optional<tEvent>& Event) {
  FStep = Step;
  FCurrentCode = 0;
  FCurrentNodes[0] = FCurrentNodes[1] = -1;
  tStepView View;
  View.Event = Event;
  View.CallBefore = FInfoCall;
  View.OutBefore = FInfoOut;
  View.HeldKnown = !FInfoKey.empty();
  View.StateBefore = FState;
  if (Event) {
    FCurrentCode = MessageOf(Event->Kind);
    // For other kinds the arguments are codes or intervals, and reading those as roles would name
    // an unrelated node.
    if (FCurrentCode != 0) {
      FCurrentNodes[0] = NodeOf(static_cast<eRole>(Event->A));
      if (Event->Kind == eKind::Connected || Event->Kind == eKind::Bridged)
        FCurrentNodes[1] = NodeOf(static_cast<eRole>(Event->B));
    }
  }
  View.Nodes[0] = FCurrentNodes[0];
  View.Nodes[1] = FCurrentNodes[1];
  FSteps.push_back(std::move(View));
}

// Writes down what distinguishes one state from another. Trace positions and timer ids are left
// out, so runs that reach the same situation by different ways can give the same text.
std::string tCallModel::StateText() const {
  std::string Text = "info:" + FStateKey + "|nodes:";
  for (const auto& [Node, View] : FNodes) {
    // A seized node 3 with one plain disconnect reads "3=sd1c0r0,". Counts stop at 2, because once
    // and more than once is all that is told apart; without the cap, repeated commands would never
    // lead back to a known state.
    Text += std::to_string(Node) + "=" + (View.Seized ? "s" : "") +
            (View.ReportedOffline ? "o" : "") + (View.ReportedError ? "e" : "") + "d" +
            std::to_string(std::min(View.Disconnects, 2)) + "c" +
            std::to_string(std::min(View.CauseDisconnects, 2)) + "r" +
            std::to_string(std::min(View.Releases, 2)) + ",";
  }
  Text += "|tar:";
  for (const tTariffSessionView& View : FTarSessions)
    Text += std::to_string(View.Id) + (View.MustClose ? "m" : "") + (View.CloseSent ? "c" : "") +
            std::to_string(std::min(View.Closes, 2)) + ",";
  Text += "|svc:";
  for (const tServiceView& View : FServices)
    Text += std::to_string(View.Id) + (View.CloseSent ? "c" : "") +
            std::to_string(std::min(View.Closes, 2)) + ",";
  Text += "|pend:";
  // The order is kept, since DefaultReply answers the oldest request first.
  for (const tPending& Pending : FPending) Text += std::to_string(Pending.Code & 0xFFFFu) + ",";
  Text += "|timers:";
  // Sorting by kind and interval removes the influence of ids and starting order, while equal
  // timers all stay in. A periodic 1000 and a one-shot 5000 read "o5000,p1000," either way.
  std::multiset<std::pair<bool, int32_t>> Timers;
  for (const auto& [Id, Timer] : FTimers) Timers.insert(Timer);
  for (const auto& Timer : Timers)
    Text += std::string(Timer.first ? "p" : "o") + std::to_string(Timer.second) + ",";
  Text += "|host:" + std::to_string(static_cast<int>(FTariffAnswer)) +
          std::to_string(static_cast<int>(FMakeCallAnswer)) + (FPluginRefuses ? "R" : "") +
          (FRedirectResultRefuses ? "X" : "") + (FMakeCallSent ? "M" : "") +
          (FPluginAsked ? "P" : "") + (FCallArrived ? "C" : "") + (FBatchDelivered ? "B" : "") +
          "|ticks:" + std::to_string(FTicks) + (FEnded ? "|ended" : "") +
          "|released:" + std::to_string(FLastReleasedOut) +
          "|param:" + (FParamAnswer ? std::to_string(static_cast<int>(*FParamAnswer)) : "-") +
          std::to_string(std::min(FParamQueries, 2)) + "|again:" + LastRepliesText();
  return Text;
}

// The saved replies belong to the state because Again delivers them byte for byte; two states with
// different saved replies can go on differently.
std::string tCallModel::LastRepliesText() const {
  // Only a number below 1000003 stands for the record, which keeps the state text short however
  // long the replies are.
  const auto Digest = [](const tMessage& Message) {
    return std::to_string(Fnv1a(std::string(Message.Record.begin(), Message.Record.end())) %
                          1000003u);
  };
  std::string Text;
  if (FLastMakeCall) Text += "m" + Digest(*FLastMakeCall);
  if (FLastPlugin) Text += "p" + Digest(*FLastPlugin);
  for (const auto& [Code, Message] : FLastTariff)
    Text += "t" + std::to_string(Code & 0xFFFFu) + "=" + Digest(Message);
  return Text;
}

uint64_t tCallModel::StateHash() const { return Fnv1a(StateText()); }

}  // namespace explorer
