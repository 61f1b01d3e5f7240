/*
 * Plays the host around a call-handling module in virtual time, so that a scenario runs the same
 * way each time. Run takes one event at a time from a queue, moves the clock to it, lets it post
 * messages to the module and waits until the module has handled them. The module's commands come
 * back through Callback to OnCommand, which serves them, traces them and schedules the replies as
 * further events. The state is guarded by FMutex, which must be free whenever the module is
 * called, because the module calls back into the host.
 */
#include "hostsim/sim_host.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "hostsim/describe.h"
#include "hostsim/text_codec.h"
#include "hostsim/virtual_clock.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_codes.h"
#include "session/message_records.h"
#include "session/tariff_records.h"
#include "setup/setup_mngr.h"
#include "variables/name_value_lines.h"
#include "variables/variable_container.h"

namespace hostsim {

namespace {

// The one host whose callback the module calls.
std::atomic<tSimHost*> GActive{nullptr};

// The probe scenarios of the test modules report their destruction so.
constexpr uint32_t kProbeDestroyed = 0x7F000002;
// The module's detail codes of a refused make-call.
constexpr int32_t kChannelBusy = 0x4000033;
// Serves in two places: as the detail of a make-call refused at once, and as the error in the
// result message of one that fails later.
constexpr int32_t kNoFreeLines = 0x4000012;
// How long the host waits, in real time, for the module to handle what
// was posted before it gives up.
constexpr auto kIdleTimeout = std::chrono::seconds(30);
// After the host closes the sessions still open at the horizon, this much
// virtual time is left for them to close their tariffing.
constexpr int64_t kClosingGrace = 130000;
// Timer ids of the idle-check sessions: apart from the calls' timers, so
// that the calls' ids do not depend on when an idle check ran.
constexpr uint32_t kSyncTimerBase = 0x80000000u;
// A run that needs more events than this is taken for a module that keeps
// the host busy without end (a timer of a millisecond, say).
constexpr uint64_t kEventLimit = 2000000;

// The records start with their own size in four bytes. A missing record counts as size 0, so the
// size checks that follow turn it away.
uint32_t SizeOf(const void* Record) {
  uint32_t Size = 0;
  if (Record) std::memcpy(&Size, Record, sizeof Size);
  return Size;
}

// Writes a field only if the record is long enough to hold it, so a short record is left as it is.
// The copy by bytes is needed because fields lie at odd offsets, such as 9 for a timer's id.
template <typename T>
void Put(uint8_t* Record, uint32_t Size, uint32_t Offset, const T& Value) {
  if (Offset + sizeof Value <= Size) std::memcpy(Record + Offset, &Value, sizeof Value);
}

// Width counts the closing zero: a field of 65 takes 64 characters, and a longer text is cut.
void PutText(uint8_t* Record, uint32_t Size, uint32_t Offset, uint32_t Width,
             const std::string& Text) {
  if (Offset + Width > Size || Width == 0) return;
  const std::size_t Count = std::min<std::size_t>(Text.size(), Width - 1);
  std::memcpy(Record + Offset, Text.data(), Count);
  Record[Offset + Count] = 0;
}

template <typename T>
std::vector<uint8_t> Bytes(const T& Record) {
  std::vector<uint8_t> Result(sizeof Record);
  std::memcpy(Result.data(), &Record, sizeof Record);
  return Result;
}

std::vector<uint8_t> NodeRecord(int32_t Node, int32_t Value) {
  tChanNodeMsg Record{};
  Record.Size = sizeof Record;
  Record.Node = Node;
  Record.Value = Value;
  return Bytes(Record);
}

// Serves two messages that begin alike but differ in length. Size must be at least 12, the three
// fields written here; the rest stays zero.
std::vector<uint8_t> PairRecord(int32_t Node, int32_t Other, uint32_t Size) {
  std::vector<uint8_t> Record(Size, 0);
  std::memcpy(Record.data(), &Size, 4);
  std::memcpy(Record.data() + 4, &Node, 4);
  std::memcpy(Record.data() + 8, &Other, 4);
  return Record;
}

// The names are the keys under which a scenario keeps its tariff answers. A null means that the
// command has no such answer, and ServeTariff then just accepts it.
const char* TariffKind(uint32_t Command) {
  switch (Command) {
    case cmd::kTarOpenSession:
      return "open_session";
    case cmd::kTarAuthorize:
      return "authorize";
    case cmd::kTarGetEntranceEntry:
      return "entrance";
    case cmd::kTarCreateMTRService:
      return "create_service";
    case cmd::kTarStartService:
      return "start_service";
    case cmd::kTarFixService:
      return "fix_service";
    case cmd::kTarCloseService:
      return "close_service";
    case cmd::kTarCloseSession:
      return "close_session";
    default:
      return nullptr;
  }
}

}  // namespace

// The module is given a plain function to call, without a pointer to the object, so only one host
// can be active at a time and a second one throws. The calls keep pointers into Scenario, which
// must therefore outlive the host.
tSimHost::tSimHost(tModuleHost& Module, const tScenario& Scenario)
    : FModule(Module), FScenario(Scenario), FScenarioName(Scenario.ScenarioName) {
  tSimHost* Expected = nullptr;
  if (!GActive.compare_exchange_strong(Expected, this))
    throw std::logic_error("another simulated host is active");
  FCalls.resize(Scenario.Calls.size());
  for (std::size_t I = 0; I < Scenario.Calls.size(); ++I) {
    FCalls[I].Plan = &Scenario.Calls[I];
    FCallOfSession[Scenario.Calls[I].SessionACT] = static_cast<int>(I);
  }
  // A working copy, since the settings changes of the scenario replace sets in it while the run
  // goes on.
  FSets = Scenario.Settings.Sets;
}

tSimHost::~tSimHost() {
  StopVirtualClock();
  GActive.store(nullptr);
}

// Exceptions must not pass into the module, so they become result 1, as does a call that arrives
// when no host is active.
int32_t TRANSIT_CALL tSimHost::Callback(uint32_t, int32_t SessionACT, uint32_t Command,
                                        void* Record, int32_t ContextA, int32_t, int32_t* Detail) {
  tSimHost* Host = GActive.load();
  if (!Host) return 1;
  try {
    return Host->OnCommand(SessionACT, Command, Record, ContextA, Detail);
  } catch (const std::exception&) {
    return 1;
  }
}

// The caller holds FMutex. FSeq numbers the events in the order they were scheduled.
// FPendingScript counts the waiting script events, which keep Run going after every session has
// finished; timers are left out of the count, so a periodic one cannot prolong the run.
void tSimHost::Schedule(int64_t At, bool Script, std::function<void()> Do) {
  FEvents.push(tEvent{At, FSeq++, Script, std::move(Do)});
  if (Script) ++FPendingScript;
}

// The caller holds FMutex. Call is -1 for a note that belongs to no call.
void tSimHost::Note(int Call, const std::string& Text) {
  tTraceEntry Entry;
  Entry.Time = FNow;
  Entry.Call = Call;
  Entry.Kind = tTraceEntry::tKind::Note;
  Entry.Fields = Text;
  Entry.Peer = "host";
  FTrace.push_back(std::move(Entry));
}

// With messages 7, 8 and 9 in flight, a command sent while 8 is handled moves 7 and 8 into the
// trace and leaves 9 waiting. The trace thus shows a message before the commands it caused.
void tSimHost::FlushHandled(int32_t ContextA) {
  // Messages are handled in the order they were posted: every message up
  // to the one being handled now has been.
  std::size_t Done = 0;
  while (Done < FInFlight.size() && FInFlight[Done].first <= ContextA) ++Done;
  for (std::size_t I = 0; I < Done; ++I) FTrace.push_back(std::move(FInFlight[I].second));
  FInFlight.erase(FInFlight.begin(), FInFlight.begin() + static_cast<std::ptrdiff_t>(Done));
}

// FMutex is held for the whole command, so the Serve functions may change the state freely but
// must schedule their messages instead of posting them: Post takes the same mutex.
int32_t tSimHost::OnCommand(int32_t SessionACT, uint32_t Command, void* Record, int32_t ContextA,
                            int32_t* Detail) {
  std::lock_guard<std::mutex> Guard(FMutex);
  const uint32_t Size = SizeOf(Record);
  auto* Bytes = static_cast<uint8_t*>(Record);
  if (SessionACT >= kSyncSessionBase) {
    // The host's own idle-check sessions: timers are granted but never
    // run, parameters are not known, and their closing ends the wait.
    if (Command == cmd::kStartTimer && Size >= sizeof(tTimerRec))
      Put<uint32_t>(Bytes, Size, 9, kSyncTimerBase + FSyncTimer++ % kSyncTimerBase);
    // The session number is compared so that a late closing of an earlier idle check cannot end
    // the present wait.
    if ((Command == cmd::kNotifyClosed || Command == kProbeDestroyed) &&
        SessionACT == FSyncSession) {
      FSyncDone = true;
      FChanged.notify_all();
    }
    return Command == cmd::kGetParam ? 1 : 0;
  }
  // Done before the command is served and traced, so that the message being handled comes first in
  // the trace, ahead of any note the serving writes.
  FlushHandled(ContextA);
  auto Found = FCallOfSession.find(SessionACT);
  if (Found == FCallOfSession.end()) {
    Note(-1,
         "command " + CommandName(Command) + " from unknown session " + std::to_string(SessionACT));
    return 1;
  }
  const int Call = Found->second;
  int32_t Result = 0;
  try {
    // Serving comes before the trace entry is built, so the entry shows the record with what the
    // host wrote into it, such as a timer's id.
    Result = Serve(Call, Command, Bytes, Size, Detail);
  } catch (const std::exception& Error) {
    Note(Call, std::string("the host failed on ") + CommandName(Command) + ": " + Error.what());
    Result = 1;
  }
  tTraceEntry Entry;
  Entry.Time = FNow;
  Entry.Call = Call;
  Entry.Kind = tTraceEntry::tKind::Command;
  Entry.Code = Command;
  Entry.Name = CommandName(Command);
  std::vector<uint8_t> Copy;
  // A record without even a size leaves the copy empty, and the entry then has no record bytes.
  if (Bytes && Size >= 4) Copy.assign(Bytes, Bytes + Size);
  Entry.Args = CommandFields(Command, Copy);
  Entry.Fields = FormatFields(Entry.Args);
  Entry.Record = Copy;
  Entry.Result = Result;
  // The upper half of a command code tells its family: 0x2004 goes to the tariffing and 0x2003 to
  // the channels.
  if ((Command >> 16) == 0x2004)
    Entry.Peer = "tariff";
  else if (Command == cmd::kPluginRequest)
    Entry.Peer = "settings";
  else if (Command == cmd::kChanMakeCall)
    Entry.Peer = "out";  // it seizes the outgoing channel for the call node
  else if ((Command >> 16) == 0x2003)
    Entry.Peer = Field<int32_t>(Copy, 4) == FCalls[Call].Plan->Node ? "caller" : "out";
  else
    Entry.Peer = "host";
  Entry.Quiet = Command == cmd::kWriteLog || Command == cmd::kGetParam ||
                Command == cmd::kStartTimer || Command == cmd::kKillTimer ||
                Command == cmd::kPublishSessionInfo;
  // Quiet commands are kept too, so the expectations can ask for any command of the call.
  FCalls[Call].Commands.push_back(tSentCommand{Entry.Name, Entry.Args});
  if (Command == cmd::kWriteLog) {
    // The log store: the line is shown as a log entry, not as a command.
    Entry.Kind = tTraceEntry::tKind::Log;
    Entry.Fields = TextField(Copy, 12, 265);
    FCalls[Call].Logs.push_back(Entry.Fields);
  }
  if (Command == cmd::kPublishSessionInfo) {
    const std::string Text = TextField(Copy, 4, Copy.size());
    const std::size_t At = Text.find("State=");
    // From "State=Talk" followed by a line break this takes "Talk". Without a line break the count
    // becomes huge, and substr then takes the rest of the text. The last state published is the
    // one checked at the end.
    if (At != std::string::npos)
      FCalls[Call].State = Text.substr(At + 6, Text.find_first_of("\r\n", At) - At - 6);
  }
  FTrace.push_back(std::move(Entry));
  return Result;
}

// The result is 0 for a command done, 1 for a refusal, and 2 for one taken up whose outcome would
// come later as a message. The caller holds FMutex.
int32_t tSimHost::Serve(int Call, uint32_t Command, uint8_t* Record, uint32_t Size,
                        int32_t* Detail) {
  tCallRun& Run = FCalls[Call];
  if ((Command >> 16) == 0x2004) return ServeTariff(Call, Command, Record, Size, Detail);
  if ((Command >> 16) == 0x2003) {
    ServeChannel(Call, Command, Record, Size);
    if (Command == cmd::kChanMakeCall) {
      const tCall& Plan = *Run.Plan;
      // ServeChannel has scheduled nothing for a refused make-call, so this result is all the
      // module gets.
      if (Plan.MakeCall == tMakeCall::Refused) {
        if (Detail) *Detail = kNoFreeLines;
        return 1;
      }
      return 2;
    }
    return Command == cmd::kChanBridge ? 2 : 0;
  }
  switch (Command) {
    case cmd::kGetParam:
      return ServeParam(Call, Record, Size, Detail);
    case cmd::kPluginRequest:
      return ServePlugin(Call, Record, Size, Detail);
    // The record holds the periodic flag at 4, the interval at 5 and the id at 9. The id is
    // written back before the command returns, so that the module can match the timer messages and
    // kill the timer.
    case cmd::kStartTimer: {
      if (Size < sizeof(tTimerRec)) return 1;
      const uint32_t Id = FNextTimer++;
      Put<uint32_t>(Record, Size, 9, Id);
      tTimer Timer;
      Timer.Call = Call;
      Timer.Periodic = Record[4] != 0;
      std::memcpy(&Timer.Interval, Record + 5, 4);
      // At least a millisecond passes between two firings; with an interval of 0 a periodic timer
      // would come again at the same virtual time and the clock would stand still.
      if (Timer.Interval < 1) Timer.Interval = 1;
      FTimers[Id] = Timer;
      ScheduleTimer(Id, FNow + Timer.Interval);
      return 0;
    }
    // The event stays in the queue and finds the timer dead when its time comes. An unknown id is
    // accepted as well, so killing a timer twice does no harm.
    case cmd::kKillTimer: {
      uint32_t Id = 0;
      if (Size >= sizeof(tTimerRec)) std::memcpy(&Id, Record + 9, 4);
      auto Found = FTimers.find(Id);
      if (Found != FTimers.end()) Found->second.Alive = false;
      return 0;
    }
    case cmd::kNotifyClosed:
    case kProbeDestroyed:
      Run.Finished = true;
      // A conversation that was answered and not ended by a release or a hang-up ends with the
      // session.
      if (Run.EndAt < 0 && Run.AnswerAt >= 0) Run.EndAt = FNow;
      // Either number is below 0 when the call has no such node. A node in Gone was released or
      // has hung up, so only the others are reported.
      for (int32_t Node : {Run.Plan->Node, Run.OutNode})
        if (Node >= 0 && !Run.Gone.count(Node))
          Note(Call,
               "node " + std::to_string(Node) + " is still held: the session did not release it");
      // No timer may fire for a closed session.
      for (auto& [Id, Timer] : FTimers)
        if (Timer.Call == Call) Timer.Alive = false;
      return 0;
    case cmd::kSendRedirectResult:
      if (Run.Plan->Redirect && Run.Plan->Redirect->RefuseResult) {
        if (Detail) *Detail = 1;
        return 1;
      }
      return 0;
    case cmd::kSessionCmd09: {
      // The module is told that the batch will come, but no message follows, which lets a scenario
      // try out the waiting.
      if (!Run.Plan->Redirect || Run.Plan->Redirect->BatchNever) return 2;
      // The message batch kept for the session: a head, then the items.
      std::vector<uint8_t> Batch(sizeof(tMessageBatchMsg), 0);
      // The space for the head is reserved first and filled in last, because the total size is
      // known only after all the items are appended.
      const auto& Items = Run.Plan->Redirect->Batch;
      for (const tBatchItem& Item : Items) {
        tMessageBatchItem Head{};
        Head.Length = static_cast<uint32_t>(sizeof Head + Item.Record.size());
        Head.Code = Item.Code;
        Head.ContextA = Item.ContextA;
        Head.ContextB = Item.ContextB;
        // Offset 0 marks an item without a record; otherwise the record follows its item head
        // directly.
        Head.RecordOffset = Item.Record.empty() ? 0 : sizeof Head;
        const auto HeadBytes = Bytes(Head);
        Batch.insert(Batch.end(), HeadBytes.begin(), HeadBytes.end());
        Batch.insert(Batch.end(), Item.Record.begin(), Item.Record.end());
      }
      tMessageBatchMsg Head{};
      Head.Size = static_cast<uint32_t>(Batch.size());
      Head.Count = static_cast<uint32_t>(Items.size());
      Head.FirstItem = sizeof Head;
      std::memcpy(Batch.data(), &Head, sizeof Head);
      Schedule(FNow + 10, true,
               [this, Call, Batch] { Post(Call, msg::kMessageBatch, Batch, "host"); });
      return 2;
    }
    case cmd::kRequest50003:
      Put<int32_t>(Record, Size, 8, 0);
      return 0;
    default:
      return 0;
  }
}

// A value set for the call wins over one the whole scenario shares. Number 8 falls back on the
// caller's number if neither of them sets it. Any other unknown number is refused with detail 0.
int32_t tSimHost::ServeParam(int Call, uint8_t* Record, uint32_t Size, int32_t* Detail) {
  if (Size < sizeof(tParamQuery)) return 1;
  tParamQuery Query;
  std::memcpy(&Query, Record, sizeof Query);
  const tCall& Plan = *FCalls[Call].Plan;
  std::optional<tParamValue> Value;
  if (auto Found = Plan.Params.find(Query.Number); Found != Plan.Params.end())
    Value = Found->second;
  else if (auto Shared = FScenario.Params.find(Query.Number); Shared != FScenario.Params.end())
    Value = Shared->second;
  else if (Query.Number == 8 && !Plan.Aon.empty())
    Value = tParamValue{true, 0, Plan.Aon};
  if (!Value) {
    if (Detail) *Detail = 0;
    return 1;
  }
  // Module and host share one 32-bit address space: the buffer's address
  // travels as a number.
  auto* Buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Query.Buffer));
  if (!Buffer || Query.BufferSize <= 0) return 1;
  const uint32_t Capacity = static_cast<uint32_t>(Query.BufferSize);
  if (Value->IsText) {
    // The closing zero is added only if there is room: a text of 10 characters in a buffer of 10
    // fills it whole.
    const std::size_t Count = std::min<std::size_t>(Value->Text.size(), Capacity);
    std::memcpy(Buffer, Value->Text.data(), Count);
    if (Count < Capacity) Buffer[Count] = 0;
  } else {
    if (Capacity < 4) return 1;
    std::memcpy(Buffer, &Value->Integer, 4);
  }
  if (Detail) *Detail = 0;
  return 0;
}

// Answers a request for a parameter set as the settings plug-in would, and keeps the host's own
// reading of the setup in step with the text it sends. PickOutNode later chooses by that reading.
int32_t tSimHost::ServePlugin(int Call, uint8_t* Record, uint32_t Size, int32_t* Detail) {
  if (Size < sizeof(tPluginMsg)) return 1;
  tPluginMsg Head;
  std::memcpy(&Head, Record, sizeof Head);
  // A name may fill its field without a closing zero, so the search stops at the end of the field.
  const std::string Name(Head.Name, std::find(Head.Name, Head.Name + sizeof Head.Name, '\0'));
  if (Name != FScenario.Settings.Plugin) {
    Note(Call, "no plug-in \"" + Cp1251ToUtf8(Name) + "\" on this host");
    if (Detail) *Detail = 1;
    return 1;
  }
  std::string Id;
  // The first data byte is not part of the id. Data that is too short or runs past the record
  // leaves the id empty, and the empty id is then looked up like any other.
  if (Head.DataLength > 1 && Head.DataOffset >= 0 &&
      static_cast<uint32_t>(Head.DataOffset) + static_cast<uint32_t>(Head.DataLength) <= Size)
    Id.assign(reinterpret_cast<const char*>(Record) + Head.DataOffset + 1, Head.DataLength - 1);
  FCalls[Call].SetId = Id;
  // The reply's data: one byte for a database failure, two for no
  // parameters, else 1, the change byte and the setup text.
  std::string Data;
  auto Found = FSets.find(Id);
  if (Found == FSets.end() || Found->second.Error == "none") {
    Data.assign(2, '\0');
  } else if (Found->second.Error == "sql") {
    Data.assign(1, '\0');
  } else {
    // A set starts at version 0 and goes up by one with each change. The first request gets change
    // byte 1, a repeated one 0, and the first after a change 1 again. The versions belong to the
    // set and not to the call, so a second call may get 0 on its first request.
    const int Version = FSetVersion[Id];
    auto Sent = FSentVersion.find(Id);
    const bool Changed = Sent == FSentVersion.end() || Sent->second != Version;
    FSentVersion[Id] = Version;
    Data = std::string("\x01") + (Changed ? '\x01' : '\x00') + Found->second.Text;
    // A text that was refused left no setup under a new id, so it is read again at the next
    // request even if it has not changed.
    if (Changed || !FSetups.count(Id)) LoadSetup(Id, Found->second.Text);
  }
  std::vector<uint8_t> Reply(sizeof(tPluginMsg) + Data.size(), 0);
  tPluginMsg ReplyHead{};
  ReplyHead.Size = static_cast<uint32_t>(Reply.size());
  std::memcpy(ReplyHead.Name, Head.Name, sizeof Head.Name);
  ReplyHead.DataLength = static_cast<int32_t>(Data.size());
  ReplyHead.DataOffset = sizeof(tPluginMsg);
  std::memcpy(Reply.data(), &ReplyHead, sizeof ReplyHead);
  std::memcpy(Reply.data() + sizeof ReplyHead, Data.data(), Data.size());
  Schedule(FNow + FScenario.Settings.DelayMs, true,
           [this, Call, Reply] { Post(Call, msg::kPluginReply, Reply, "settings"); });
  return 2;
}

// Works from a copy of the request with the answer's fields laid over it. The copy is then either
// written back at once or posted after a delay. What the module reported is noted before a refusal
// is considered, so refused requests count as well.
int32_t tSimHost::ServeTariff(int Call, uint32_t Command, uint8_t* Record, uint32_t Size,
                              int32_t* Detail) {
  tCallRun& Run = FCalls[Call];
  const char* Kind = TariffKind(Command);
  if (!Kind || !Record || Size < sizeof(tTarHeader)) return 0;
  // A kind for which the scenario has no answer throws here; OnCommand turns that into a note and
  // result 1.
  const tTariffAnswer& Answer = Run.Plan->Tariff.at(Kind);
  // What the module reports to the tariffing subsystem.
  if (Command == cmd::kTarFixService) ++Run.FixRequests;
  if (Command == cmd::kTarCloseService && Size >= sizeof(tTarCloseServiceRec)) {
    Run.Billed = Field<int32_t>(std::vector<uint8_t>(Record, Record + Size), 52);
    Run.CloseReason = Field<int32_t>(std::vector<uint8_t>(Record, Record + Size), 64);
  }
  if (Command == cmd::kTarOpenSession && Size >= sizeof(tTarOpenSessionRec)) {
    // The id the tariffing subsystem assigns is written into the request.
    Run.TarSessionId = 700000 + Run.Plan->SessionACT;
    // Written into the request before it is copied, so the delayed reply carries the id too.
    // Session 5 gets 700005.
    Put<int64_t>(Record, Size, 16, Run.TarSessionId);
  }
  // Refuse rejects the command itself. Fail, below, accepts it and delivers a reply that carries
  // the error.
  if (Answer.Mode == tAnswerMode::Refuse) {
    if (Detail) *Detail = Answer.Error;
    return 1;
  }
  std::vector<uint8_t> Reply(Record, Record + Size);
  uint8_t* R = Reply.data();
  Put<int32_t>(R, Size, 24, Answer.Fail ? Answer.Error : 0);
  Put<int32_t>(R, Size, 28, Answer.Fail ? 1 : 0);
  Put<int32_t>(R, Size, 40, Answer.ProcTime);
  const double Now = VirtualDateTime(FNow);
  // Virtual date and time count in days, so milliseconds are divided by 86400000 and seconds by
  // 86400: 21600 granted seconds end a quarter of a day from now. An explicit TermAfterMs wins
  // over the granted time.
  const double TermTime =
      Now + (Answer.TermAfterMs ? *Answer.TermAfterMs / 86400000.0 : Answer.Granted / 86400.0);
  switch (Command) {
    case cmd::kTarOpenSession:
      Put<int32_t>(R, Size, 186, Answer.SessionData);
      PutText(R, Size, 194, 65, Answer.NumberA.empty() ? Run.Plan->Aon : Answer.NumberA);
      break;
    case cmd::kTarGetEntranceEntry:
      PutText(R, Size, 125, 65, Answer.EntrancePrefix);
      PutText(R, Size, 194, 65, Answer.OutPrefix);
      PutText(R, Size, 263, 65, Answer.TariffPrefix);
      break;
    case cmd::kTarCreateMTRService:
      Put<int32_t>(R, Size, 1166, static_cast<int32_t>(FNextService++));
      Put<int32_t>(R, Size, 1170, Answer.FixPeriod);
      Put<double>(R, Size, 1174, TermTime);
      Put<int32_t>(R, Size, 1182, Answer.Granted);
      break;
    case cmd::kTarStartService:
      Put<double>(R, Size, 1178, TermTime);
      Put<int32_t>(R, Size, 1186, Answer.Granted);
      break;
    case cmd::kTarFixService:
      Put<double>(R, Size, 1110, TermTime);
      Put<int32_t>(R, Size, 1118, Answer.Granted);
      break;
    case cmd::kTarCloseService: {
      // Billed was read from this same request above, so a price of 5 and 60 billed units give
      // 300. Nothing billed gives 0.
      const int64_t Payment = Answer.Price * Run.Billed.value_or(0);
      Run.Payment = Payment;
      Put<int64_t>(R, Size, 1105, Payment);
      Put<int32_t>(R, Size, 1113, Answer.Currency);
      break;
    }
    default:
      break;
  }
  if (Answer.Mode == tAnswerMode::Immediate) {
    // The copy has exactly the size of the request, so it fits back into the module's record.
    std::memcpy(Record, Reply.data(), Size);
    return 0;
  }
  // The reply keeps the lower half of the command code under 0x1004: command 0x20040003 is
  // answered by message 0x10040003.
  const uint32_t ReplyCode = 0x10040000u | (Command & 0xFFFFu);
  Schedule(FNow + Answer.DelayMs, true,
           [this, Call, ReplyCode, Reply] { Post(Call, ReplyCode, Reply, "tariff"); });
  return 2;
}

// Turns a channel command into the events the scenario plans for it. It returns nothing, because
// Serve decides the result; the two must agree on which commands are answered later.
void tSimHost::ServeChannel(int Call, uint32_t Command, const uint8_t* Record, uint32_t Size) {
  tCallRun& Run = FCalls[Call];
  const tCall& Plan = *Run.Plan;
  std::vector<uint8_t> R(Record, Record + (Record ? Size : 0));
  const int32_t Node = Field<int32_t>(R, 4);
  const int32_t Second = Field<int32_t>(R, 8);
  switch (Command) {
    case cmd::kChanMakeCall: {
      if (Plan.MakeCall == tMakeCall::Refused || Size < sizeof(tMakeCallRec)) return;
      std::vector<uint8_t> Result = R;
      int32_t Status = 0, Error = 0, Out = -1;
      std::string Why;
      switch (Plan.MakeCall) {
        case tMakeCall::Seized:
          // The node is chosen now but becomes the call's OutNode only after SeizeDelay. Seizing
          // keeps it from being picked by another call in the meantime.
          Out = PickOutNode(Call, Why);
          Run.Seizing = Out;
          break;
        case tMakeCall::Busy:
          Status = 1;
          Error = kChannelBusy;
          break;
        case tMakeCall::NoLines:
          Status = 1;
          Error = kNoFreeLines;
          break;
        default:
          Status = 1;
          Error = Plan.MakeCallError;
          break;
      }
      // The result message is the request with the status at 12, the error at 16 and the seized
      // node at 20. The node is -1 if none was seized.
      std::memcpy(Result.data() + 12, &Status, 4);
      std::memcpy(Result.data() + 16, &Error, 4);
      std::memcpy(Result.data() + 20, &Out, 4);
      const int64_t At = FNow + Plan.SeizeDelay;
      // The inner block ends the lock before Post, which takes it again.
      Schedule(At, true, [this, Call, Result, Out, Why] {
        {
          std::lock_guard<std::mutex> Guard(FMutex);
          if (Out >= 0) {
            FCalls[Call].OutNode = Out;
            if (!FCalls[Call].Finished)
              Note(Call, "the host seizes out node " + std::to_string(Out) + ": " + Why);
          }
        }
        Post(Call, msg::kChanMakeCall, Result, "out");
      });
      // ReadyDelay counts from the seizure and not from the command. A make-call that failed has
      // no node and gets no ready event.
      if (Out >= 0) ChannelEvent(Call, At + Plan.ReadyDelay, msg::kChanReady, Out);
      return;
    }
    case cmd::kChanDial:
    case cmd::kChanBridge: {
      // The first dial or bridge starts the planned course of the call. Later ones are accepted
      // without a second set of events.
      if (Run.Dialed) return;
      Run.Dialed = true;
      const bool Bridge = Command == cmd::kChanBridge;
      // A bridge names both nodes, with the outgoing one second, while a dial names only the node
      // it dials on.
      const int32_t Out = Bridge ? Second : Node;
      const int32_t CallNode = Plan.Node;
      ChannelEvent(Call, FNow + Plan.DialingDelay, msg::kChanDialing, Out);
      if (Plan.Ring) ChannelEvent(Call, FNow + *Plan.Ring, msg::kChanFree, Out);
      if (Plan.BusyAfter)
        ChannelEvent(Call, FNow + *Plan.BusyAfter, msg::kChanBusy, Out, Plan.BusyCause);
      // Ring, BusyAfter and Answer count from the dial, Talk from the answer. Dialled at 1000 with
      // Ring 2000, Answer 5000 and Talk 60000, the node rings at 3000, answers at 6000 and the
      // hang-up comes at 66000.
      if (Plan.Answer) {
        const int64_t AnswerAt = FNow + *Plan.Answer;
        ChannelEvent(Call, AnswerAt, msg::kChanAnswer, Out);
        if (Bridge)
          Schedule(AnswerAt + Plan.ConnectDelay, true, [this, Call, CallNode, Out] {
            Post(Call, msg::kChanBridged, PairRecord(CallNode, Out, sizeof(tChanPairMsg)), "out");
          });
        // Without Talk nobody hangs up by plan, and the conversation lasts until the module or a
        // scripted event ends it.
        if (Plan.Talk) {
          const bool Caller = Plan.HangUp == "caller";
          ChannelEvent(Call, AnswerAt + *Plan.Talk, msg::kChanOffline, Caller ? CallNode : Out, 0,
                       Caller ? "caller" : "out");
        }
      }
      return;
    }
    case cmd::kChanConnect: {
      // A conversation the host did not see answered (a hold report taken
      // as the answer) starts when the legs are connected.
      if (Run.AnswerAt < 0) Run.AnswerAt = FNow;
      const int32_t CallNode = Node, Out = Second;
      // The nodes are taken from the command, in its order, so the message names the same pair the
      // module asked to connect.
      Schedule(FNow + Plan.ConnectDelay, true, [this, Call, CallNode, Out] {
        Post(Call, msg::kChanConnected, PairRecord(CallNode, Out, kChanConnectedMsgSize), "out");
      });
      return;
    }
    case cmd::kChanDisconnect:
    case cmd::kChanRelease:
      // Only the caller's side counts for the release cause the scenario checks. A later
      // disconnect with a cause replaces an earlier one.
      if (Node == Plan.Node && Command == cmd::kChanDisconnect && Second != 0)
        Run.DisconnectCause = Second;
      // The first of the two nodes to be let go ends the conversation. Marking the node as gone
      // also silences the channel events still planned for it.
      if (Node == Plan.Node || Node == Run.OutNode) {
        if (Run.AnswerAt >= 0 && Run.EndAt < 0) Run.EndAt = FNow;
        Run.Gone.insert(Node);
      }
      return;
    default:
      return;
  }
}

// The caller holds FMutex; the event takes it for itself when it runs.
void tSimHost::ScheduleTimer(uint32_t Id, int64_t At) {
  // A fired timer arrives as a message; a periodic one comes again.
  Schedule(At, false, [this, Id] {
    int Call = -1;
    std::string Kind;
    {
      std::lock_guard<std::mutex> Guard(FMutex);
      auto Found = FTimers.find(Id);
      // Checked at firing, since the timer may have been killed after the event was queued.
      if (Found == FTimers.end() || !Found->second.Alive) return;
      Call = Found->second.Call;
      Kind = std::string(Found->second.Periodic ? "periodic " : "one-shot ") +
             std::to_string(Found->second.Interval) + " ms";
      if (FCalls[Call].Finished) return;
      // The next firing is one interval after this one, at the same id. A one-shot timer is used
      // up here.
      if (Found->second.Periodic)
        ScheduleTimer(Id, FNow + Found->second.Interval);
      else
        Found->second.Alive = false;
    }
    tTimerMsg Message{};
    Message.Size = sizeof Message;
    Message.TimerId = Id;
    Post(Call, msg::kTimer, Bytes(Message), "timer", Kind);
  });
}

// The conditions are tested when the event comes due and not when it is planned, because the
// module may have released the node in between. The caller holds FMutex while planning.
void tSimHost::ChannelEvent(int Call, int64_t At, uint32_t Code, int32_t Node, int32_t Value,
                            const std::string& Peer) {
  Schedule(At, true, [this, Call, Code, Node, Value, Peer] {
    {
      std::lock_guard<std::mutex> Guard(FMutex);
      tCallRun& Run = FCalls[Call];
      if (Run.Finished || Run.Gone.count(Node)) return;  // the node is no longer the call's
      if (Code == msg::kChanAnswer && Run.AnswerAt < 0) Run.AnswerAt = FNow;
      if (Code == msg::kChanOffline) {
        // After the hang-up the node takes part in nothing more, so events planned for later are
        // dropped.
        Run.Gone.insert(Node);
        if (Run.AnswerAt >= 0 && Run.EndAt < 0) Run.EndAt = FNow;
      }
    }
    Post(Call, Code, NodeRecord(Node, Value), Peer);
  });
}

// Must be called without FMutex. It locks for its own bookkeeping and lets go before the module is
// entered: a command sent while the mutex was held would block in OnCommand.
void tSimHost::Post(int Call, uint32_t Code, std::vector<uint8_t> Record, const std::string& Peer,
                    const std::string& Suffix) {
  int32_t SessionACT = 0;
  int32_t Context = 0;
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    tCallRun& Run = FCalls[Call];
    // A message for a session that is not open yet, or has closed, is dropped without a trace
    // entry.
    if (Run.Finished || !Run.Opened) return;
    SessionACT = Run.Plan->SessionACT;
    // Context numbers rise by one with each message. They come back with the module's commands as
    // ContextA and tell FlushHandled how far the module has got.
    Context = FNextContext++;
    tTraceEntry Entry;
    Entry.Time = FNow;
    Entry.Call = Call;
    Entry.Kind = tTraceEntry::tKind::Message;
    Entry.Code = Code;
    Entry.Name = MessageName(Code);
    Entry.Fields =
        FormatFields(MessageFields(Code, Record)) + (Suffix.empty() ? "" : " (" + Suffix + ")");
    Entry.Record = Record;
    Entry.Peer = Peer;
    Entry.Quiet = Code == msg::kTimer;
    // Queued before the module gets the message, since the module may handle it and send commands
    // before the call below returns.
    FInFlight.emplace_back(Context, std::move(Entry));
  }
  int32_t Detail = 0;
  const int32_t Result = FModule.Post(SessionACT, Code, Record.empty() ? nullptr : Record.data(),
                                      Context, -1, &Detail);
  // Result 2 means that the message was queued. With any other result the entry is moved into the
  // trace at once, so that the note about the failure follows it.
  if (Result != 2) {
    std::lock_guard<std::mutex> Guard(FMutex);
    FlushHandled(Context);
    char Text[96];
    std::snprintf(Text, sizeof Text, "autoProcessMessage: result %d, detail 0x%X", Result,
                  static_cast<unsigned>(Detail));
    Note(Call, Text);
  }
}

// Takes "call", "out" or a number; any text that is not a number throws. Before an outgoing node
// is seized, "out" is the node that would be picked at this moment.
int32_t tSimHost::ResolveNode(int Call, const std::string& Node) const {
  const tCallRun& Run = FCalls[Call];
  if (Node == "call") return Run.Plan->Node;
  if (Node == "out") {
    if (Run.OutNode >= 0) return Run.OutNode;
    std::string Why;
    return PickOutNode(Call, Why);
  }
  return std::stoi(Node);
}

void tSimHost::LoadSetup(const std::string& Id, const std::string& Text) {
  // The text as the module splits it into lines, read by its setup manager:
  // a text the module would refuse leaves the groups it had.
  tNameValueLines Lines;
  Lines.SetText(Text);
  auto Manager = std::make_unique<tATSSetupMNGR>();
  if (Manager->LoadFromStrings(Lines.Lines())) FSetups[Id] = std::move(Manager);
}

namespace {

// Gives a section and its name as in [Outgoing_2] "City", or the section alone when the group has
// no name.
std::string GroupText(const char* Section, int32_t Number, const std::string& Name) {
  return std::string("[") + Section + "_" + std::to_string(Number) + "]" +
         (Name.empty() ? "" : " \"" + Cp1251ToUtf8(Name) + "\"");
}

}  // namespace

// A node fixed by the scenario is taken as it is. Otherwise the host looks for a free node in the
// first outgoing group whose dial mask admits the caller's incoming group, and falls back on a set
// node if there is none. Why tells the reader of the trace which of these applied.
int32_t tSimHost::PickOutNode(int Call, std::string& Why) const {
  const tCallRun& Run = FCalls[Call];
  const tCall& Plan = *Run.Plan;
  if (Plan.OutNode) {
    Why = "out_node of the call in the scenario file";
    return *Plan.OutNode;
  }
  // Nodes that other calls of the scenario hold now.
  std::set<int32_t> Held;
  for (const tCallRun& Other : FCalls) {
    // A call that is not open yet or has finished holds nothing.
    if (&Other == &Run || !Other.Opened || Other.Finished) continue;
    // Seizing counts as held, although the node is not the call's OutNode yet; without it two
    // calls seizing at the same time could get the same node.
    for (int32_t Node : {Other.Plan->Node, Other.OutNode, Other.Seizing})
      if (Node >= 0 && !Other.Gone.count(Node)) Held.insert(Node);
  }
  auto Free = [&](int32_t Node) { return Node != Plan.Node && !Held.count(Node); };
  auto Found = FSetups.find(Run.SetId);
  if (Found == FSetups.end() || Found->second->OutgoingGroups().empty()) {
    int32_t Node = 40;
    while (!Free(Node)) ++Node;
    Why = Found == FSetups.end()
              ? "the session was served no setup the module takes; the first free node from 40"
              : "the setup has no outgoing group; the first free node from 40";
    return Node;
  }
  const tATSSetupMNGR& Setup = *Found->second;
  tATSIncomingCallParams In;
  int32_t Status = 0;
  const bool HasIn = Setup.GetIncomingParams(Plan.Node, In, Status);
  // At most this many nodes are tried in each group, and in all: a setup of
  // many groups of every node still answers at once.
  constexpr int kTries = 4096;
  // That is 65536 nodes in all, or 16 groups searched to their limit.
  int AllTries = 16 * kTries;
  if (HasIn)
    for (const tATSSetupMNGR::tOutgoingEntry& Group : Setup.OutgoingGroups()) {
      if (AllTries <= 0) break;
      int Tries = 0;
      bool Disabled = false;
      for (const tNodeList::tRange& Range : Group.Nodes.Ranges()) {
        // A 64-bit counter can step past a range that ends at INT32_MAX, where a 32-bit one would
        // overflow.
        for (int64_t Node = Range.Low; Node <= Range.High && Tries < kTries && !Disabled;
             ++Node, ++Tries) {
          tATSOutgoingCallParams Out;
          const bool Allowed =
              Setup.GetOutgoingParams(static_cast<int32_t>(Node), Out, In.GroupNumber);
          // A node an earlier group claims is that group's.
          if (Out.GroupNumber != Group.Group.GroupNumber) continue;
          // The mask belongs to the group, so one refusal rules out the remaining nodes as well.
          // It is judged only after the group is confirmed, because the refusal of another group's
          // node says nothing about this one.
          if (!Allowed) Disabled = true;
          if (Disabled || !Free(static_cast<int32_t>(Node))) continue;
          Why = "the first free node of " +
                GroupText("Outgoing", Group.Group.GroupNumber, Group.Group.Name) +
                " (Nodes=" + Cp1251ToUtf8(Group.Key) + "), whose dial mask " +
                std::to_string(In.GroupNumber) + " \"" +
                Cp1251ToUtf8(Out.Masks.empty() ? std::string() : Out.Masks[0]) +
                "\" lets calls of " + GroupText("Incoming", In.GroupNumber, In.Name) + " leave";
          return static_cast<int32_t>(Node);
        }
        // Leaves the group's remaining ranges; the search goes on with the next group.
        if (Disabled || Tries >= kTries) break;
      }
      AllTries -= Tries;
    }
  const tATSSetupMNGR::tOutgoingEntry& First = Setup.OutgoingGroups().front();
  // The last resort is taken without asking whether the node is free or admitted, so that the
  // make-call still gets a node. Node 40 stands in for a group that lists none.
  int32_t Node = First.Nodes.Empty() ? 40 : First.Nodes.Ranges().front().Low;
  Why = (HasIn ? "no outgoing group lets calls of " +
                     GroupText("Incoming", In.GroupNumber, In.Name) + " leave on a free node"
               : "node " + std::to_string(Plan.Node) + " is in no incoming group") +
        "; the first node of " + GroupText("Outgoing", First.Group.GroupNumber, First.Group.Name) +
        " (Nodes=" + Cp1251ToUtf8(First.Key) + ")";
  return Node;
}

// Nodes are resolved when the event fires, so "out" means the node the call has by then. Unlike
// ChannelEvent, this does not ask whether the node has been released: a scenario may send an event
// for a node the call has already given up.
void tSimHost::ScriptedEvent(int Call, const tScriptedEvent& Event) {
  int32_t Node = 0, Other = 0;
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    Node = ResolveNode(Call, Event.Node);
    Other = ResolveNode(Call, Event.Other);
    tCallRun& Run = FCalls[Call];
    // The bookkeeping matches that of ChannelEvent, so the conversation time comes out the same
    // whether an answer or a hang-up was planned or scripted.
    if (Event.Kind == "offline") {
      Run.Gone.insert(Node);
      if (Run.AnswerAt >= 0 && Run.EndAt < 0) Run.EndAt = FNow;
    }
    if (Event.Kind == "answer" && Run.AnswerAt < 0) Run.AnswerAt = FNow;
  }
  const std::string Peer = Event.Node == "call" ? "caller" : "out";
  static const std::map<std::string, uint32_t> kNodeEvents = {
      {"offline", msg::kChanOffline}, {"busy", msg::kChanBusy},
      {"free", msg::kChanFree},       {"answer", msg::kChanAnswer},
      {"holded", msg::kChanHolded},   {"dialing", msg::kChanDialing},
      {"ready", msg::kChanReady},     {"event04", msg::kChanEvent04},
  };
  // A kind found neither in the table nor in the branches below posts nothing.
  if (auto Found = kNodeEvents.find(Event.Kind); Found != kNodeEvents.end()) {
    Post(Call, Found->second, NodeRecord(Node, Event.Value), Peer);
  } else if (Event.Kind == "error") {
    tChanErrorMsg Record{};
    Record.Size = sizeof Record;
    Record.Node = Node;
    Record.Error = Event.Value;
    Post(Call, msg::kChanError, Bytes(Record), Peer);
  } else if (Event.Kind == "connected") {
    Post(Call, msg::kChanConnected, PairRecord(Node, Other, kChanConnectedMsgSize), Peer);
  } else if (Event.Kind == "bridged") {
    Post(Call, msg::kChanBridged, PairRecord(Node, Other, sizeof(tChanPairMsg)), Peer);
  } else if (Event.Kind == "digit") {
    tChanDigitMsg Record{};
    Record.Size = sizeof Record;
    Record.Node = Node;
    Record.Digit = Event.Value;
    Record.Kind = Event.DigitKind;
    Post(Call, msg::kChanDigit, Bytes(Record), "caller");
  } else if (Event.Kind == "close") {
    Post(Call, msg::kClose, {}, "host");
  } else if (Event.Kind == "shutdown") {
    Post(Call, msg::kShutdown, {}, "host");
  } else if (Event.Kind == "info") {
    Post(Call, msg::kSessionInfoRequest, {}, "host");
  }
}

// Opens the session and posts what starts the call: the caller's number and the incoming call, or
// a redirect record for a call handed over.
void tSimHost::StartCall(int Call) {
  const tCall& Plan = *FCalls[Call].Plan;
  const std::string& Text = Plan.HasOpenText ? Plan.OpenText : FDefaultOpenText;
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    Note(Call, "the host opens session " + std::to_string(Plan.SessionACT) + " (node " +
                   std::to_string(Plan.Node) + ")");
  }
  try {
    // Called without the mutex, because the module may send commands while it opens the session.
    FModule.OpenSession(Plan.SessionACT, FScenarioName, Text, &tSimHost::Callback);
  } catch (const std::exception& Error) {
    std::lock_guard<std::mutex> Guard(FMutex);
    Note(Call, Error.what());
    // A session that could not be opened counts as finished; otherwise the run would wait for it
    // until the horizon.
    FCalls[Call].Finished = true;
    FCalls[Call].Failures.push_back(Error.what());
    return;
  }
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    // Set only after the opening succeeds. Until then Post drops whatever is meant for this call.
    FCalls[Call].Opened = true;
  }
  if (Plan.Redirect) {
    // A call handed over by another scenario: its variables and tariff
    // session instead of the incoming-call event.
    tVariableContainer Variables;
    for (const auto& [Name, Value] : Plan.Redirect->Variables) Variables.SetValue(Name, Value);
    const std::string Packed = Variables.GetPackedText();
    // The packed variables follow the head directly, and TextOffset and TextLength point at them.
    std::vector<uint8_t> Record(sizeof(tRedirectRec) + Packed.size(), 0);
    tRedirectRec Head{};
    Head.Size = static_cast<uint32_t>(Record.size());
    Head.TextOffset = sizeof Head;
    Head.TextLength = static_cast<int32_t>(Packed.size());
    Head.TarSessionID = Plan.Redirect->TarSessionId;
    Head.TarSessionData = Plan.Redirect->TarSessionData;
    Head.SrcServiceID = Plan.Redirect->SrcService;
    Head.SrcScenarioID = Plan.Redirect->SrcScenario;
    Head.RecServiceID = Plan.Redirect->RecService;
    Head.RecScenarioID = Plan.Redirect->RecScenario;
    Head.RedirectID = Plan.Redirect->RedirectId;
    std::memcpy(Record.data(), &Head, sizeof Head);
    std::memcpy(Record.data() + sizeof Head, Packed.data(), Packed.size());
    Post(Call, msg::kRedirectIn, Record, "host");
    return;
  }
  tChanAONMsg Aon{};
  Aon.Size = sizeof Aon;
  // The record starts as zeros and the last byte of the field is left alone, so a number that is
  // cut still ends with a zero. The fields of Info are filled in the same way.
  std::memcpy(Aon.Number, Plan.Aon.data(), std::min(Plan.Aon.size(), sizeof Aon.Number - 1));
  // Posted before the incoming call, so the module already has the caller's number when it handles
  // that call.
  Post(Call, msg::kChanAON, Bytes(Aon), "caller");
  tChanCallInfoMsg Info{};
  Info.Size = sizeof Info;
  Info.Node = Plan.Node;
  std::memcpy(Info.Number, Plan.Number.data(),
              std::min(Plan.Number.size(), sizeof Info.Number - 1));
  std::memcpy(Info.CallRootName, Plan.Root.data(),
              std::min(Plan.Root.size(), sizeof Info.CallRootName - 1));
  Post(Call, msg::kChanIncomingCall, Bytes(Info), "caller");
}

// Times in the script are relative to the start of the call: a digit at 500 in a call at 1000 is
// sent at 1500. Run holds FMutex here, and the events lock for themselves later.
void tSimHost::ScheduleScript(int Call) {
  const tCall& Plan = *FCalls[Call].Plan;
  Schedule(Plan.At, true, [this, Call] { StartCall(Call); });
  // The position in this string is the digit's code: "1" to "9" are 1 to 9, "0" is 10, "*" is 11,
  // "#" is 12 and "D" is 0.
  static const std::string kDigits = "D1234567890*#ABC";
  for (const auto& [At, Digit] : Plan.Digits) {
    tScriptedEvent Event;
    Event.Kind = "digit";
    Event.Value = static_cast<int32_t>(kDigits.find(Digit[0]));
    Schedule(Plan.At + At, true, [this, Call, Event] { ScriptedEvent(Call, Event); });
  }
  for (const tScriptedEvent& Event : Plan.Events)
    Schedule(Plan.At + Event.At, true, [this, Call, Event] { ScriptedEvent(Call, Event); });
  if (Plan.Abandon)
    ChannelEvent(Call, Plan.At + *Plan.Abandon, msg::kChanOffline, Plan.Node, 0, "caller");
}

// Opens an extra session and posts it a shutdown. Messages are handled in order, so once that
// session reports its closing, everything posted before it has been handled. Must be called
// without FMutex.
void tSimHost::WaitIdle() {
  int32_t Session = 0;
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    Session = kSyncSessionBase + (FSyncCount++ % 1000000);
    FSyncSession = Session;
    // Reset before the session is opened, since its closing may be reported before the wait below
    // begins.
    FSyncDone = false;
  }
  FModule.OpenSession(Session, FScenarioName, "", &tSimHost::Callback);
  int32_t Detail = 0;
  const int32_t Result = FModule.Post(Session, msg::kShutdown, nullptr, 0, -1, &Detail);
  if (Result != 2) throw tExportError("autoProcessMessage", Result, Detail, "idle check");
  std::unique_lock<std::mutex> Guard(FMutex);
  // The condition is tested before waiting too, so a closing that was reported early is not
  // missed.
  const bool Idle = FChanged.wait_for(Guard, kIdleTimeout, [this] { return FSyncDone; });
  // A message that made the module send no command is still in flight here. Moving them all, even
  // after a timeout, completes the trace before the exception is thrown.
  FlushHandled(INT32_MAX);
  if (!Idle)
    throw std::runtime_error(
        "the module did not handle its queued messages within 30 s (virtual time " +
        std::to_string(FNow) + " ms)");
}

// True when there are no calls at all, so an empty scenario ends as soon as its settings changes
// have run.
bool tSimHost::AllFinished() const {
  return std::all_of(FCalls.begin(), FCalls.end(),
                     [](const tCallRun& Run) { return Run.Finished; });
}

// Checks that the module offers the scenario, queues the whole script and then steps through the
// events until nothing is left or the horizon is reached. It ends by comparing what happened with
// what was expected.
void tSimHost::Run() {
  const std::vector<std::string> Offered = FModule.ScenarioNames();
  if (std::find(Offered.begin(), Offered.end(), FScenarioName) == Offered.end()) {
    std::string List;
    for (const std::string& Name : Offered) List += (List.empty() ? "\"" : ", \"") + Name + "\"";
    throw std::runtime_error("the module offers no scenario \"" + Cp1251ToUtf8(FScenarioName) +
                             "\" (autoEnumScenarios lists " + (List.empty() ? "none" : List) + ")");
  }
  if (!FScenario.HasOpenText)
    FDefaultOpenText = FModule.ScenarioDefaults(FScenarioName);
  else
    FDefaultOpenText = FScenario.OpenText;
  StartVirtualClock(FScenario.StartDateTime);
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    for (std::size_t I = 0; I < FCalls.size(); ++I) ScheduleScript(static_cast<int>(I));
    for (const tSettingsChange& Change : FScenario.Settings.Changes)
      Schedule(Change.At, true, [this, Change] {
        std::lock_guard<std::mutex> Guard(FMutex);
        FSets[Change.Id] = Change.Set;
        // The higher version makes the next plug-in reply for this set carry change byte 1.
        // Replies already on their way keep the old text.
        ++FSetVersion[Change.Id];
        Note(-1, "settings plug-in: parameter set \"" + Cp1251ToUtf8(Change.Id) + "\" changed (" +
                     Change.Set.Source + ")");
      });
  }
  bool Closing = false;
  int64_t Limit = FScenario.HorizonMs;
  uint64_t Events = 0;
  for (;;) {
    // Waiting comes first in each round, so the decisions below see all the commands, and so all
    // the events, that the previous step caused.
    WaitIdle();
    std::vector<tEvent> Due;
    std::vector<int> ToClose;
    {
      std::lock_guard<std::mutex> Guard(FMutex);
      // Timers still queued do not matter once every session has finished.
      if (FPendingScript == 0 && AllFinished()) break;
      const bool HaveNext = !FEvents.empty() && FEvents.top().At <= Limit;
      if (!HaveNext) {
        // This is the second time that nothing is due within the limit: the sessions have had
        // their time to close, and those still open are left as they are.
        if (Closing) break;
        // The horizon: the host closes every session still open and
        // leaves them the time to finish their tariffing.
        Closing = true;
        // With events left, the clock moves to the horizon: at 58000 with a horizon of 60000 and
        // the next event at 75000, it goes to 60000 and the new limit is 190000. With an empty
        // queue time stays where it is.
        if (!FEvents.empty()) FNow = std::max(FNow, Limit);
        SetVirtualTime(FNow);
        Limit = FNow + kClosingGrace;
        for (std::size_t I = 0; I < FCalls.size(); ++I)
          if (FCalls[I].Opened && !FCalls[I].Finished) {
            // Remembered so that a session closed this way does not pass for one that closed by
            // itself.
            FCalls[I].HostClosed = true;
            ToClose.push_back(static_cast<int>(I));
            Note(static_cast<int>(I), "the host closes the session (horizon reached)");
          }
      } else {
        // One event at a time, each followed by an idle check: the host
        // never acts while the module works, so every run is the same.
        if (++Events > kEventLimit)
          throw std::runtime_error("more than " + std::to_string(kEventLimit) +
                                   " host events by virtual time " + std::to_string(FNow) +
                                   " ms: stopped");
        FNow = FEvents.top().At;
        // Set before the event runs, so the module reads the event's own time while it handles the
        // message.
        SetVirtualTime(FNow);
        Due.push_back(FEvents.top());
        if (Due.back().Script) --FPendingScript;
        FEvents.pop();
      }
    }
    for (int Call : ToClose) Post(Call, msg::kClose, {}, "host");
    // Messages and events run after the lock has ended, since they take FMutex themselves.
    for (tEvent& Event : Due) Event.Do();
  }
  CheckExpectations();
}

// Checks only what the scenario states and collects every mismatch as a text of the call, so one
// failure does not hide the others.
void tSimHost::CheckExpectations() {
  for (tCallRun& Run : FCalls) {
    const tExpect& Expect = Run.Plan->Expect;
    auto Fail = [&](const std::string& What) { Run.Failures.push_back(What); };
    auto Number = [](const std::optional<int32_t>& Value) {
      return Value ? std::to_string(*Value) : std::string("none");
    };
    // The cause the module gave on the caller's line comes first. The one it reported when closing
    // the tariff service is used if there was none.
    const std::optional<int32_t> Cause =
        Run.DisconnectCause ? Run.DisconnectCause : Run.CloseReason;
    if (Expect.ReleaseCause && Cause != Expect.ReleaseCause)
      Fail("release cause " + Number(Cause) + ", expected " + std::to_string(*Expect.ReleaseCause));
    if (Expect.BilledSeconds && Run.Billed != Expect.BilledSeconds)
      Fail("billed seconds " + Number(Run.Billed) + ", expected " +
           std::to_string(*Expect.BilledSeconds));
    if (Expect.ConversationSeconds) {
      // Adding 500 rounds to the nearest second: 59500 ms count as 60 s and 59499 ms as 59 s. A
      // call without both an answer and an end talked for 0 s.
      const int32_t Talked = Run.AnswerAt >= 0 && Run.EndAt >= 0
                                 ? static_cast<int32_t>((Run.EndAt - Run.AnswerAt + 500) / 1000)
                                 : 0;
      if (Talked != *Expect.ConversationSeconds)
        Fail("conversation " + std::to_string(Talked) + " s, expected " +
             std::to_string(*Expect.ConversationSeconds));
    }
    if (Expect.FixRequests && Run.FixRequests != *Expect.FixRequests)
      Fail("fix requests " + std::to_string(Run.FixRequests) + ", expected " +
           std::to_string(*Expect.FixRequests));
    if (Expect.FinalState && Run.State != *Expect.FinalState)
      Fail("final state \"" + Run.State + "\", expected \"" + *Expect.FinalState + "\"");
    const bool ClosedByItself = Run.Finished && !Run.HostClosed;
    if (Expect.Closed && ClosedByItself != *Expect.Closed)
      Fail(ClosedByItself ? "the session closed, expected it to stay open"
                          : "the session did not close by itself");
    // A pattern names only the fields that matter. Other fields of the command are ignored, and a
    // pattern without fields matches by name alone.
    auto Matches = [](const tCommandPattern& Pattern, const tSentCommand& Sent) {
      if (Sent.Name != Pattern.Name) return false;
      for (const auto& [Key, Value] : Pattern.Fields)
        if (std::none_of(Sent.Fields.begin(), Sent.Fields.end(),
                         [&](const tField& F) { return F.Key == Key && F.Value == Value; }))
          return false;
      return true;
    };
    std::size_t Next = 0;
    // The commands must appear in this order, but others may lie between them: A then B is met by
    // A, C, B and not by B, A. Each search starts after the previous match, so one command cannot
    // satisfy two patterns.
    for (const tCommandPattern& Pattern : Expect.Commands) {
      auto Found =
          std::find_if(Run.Commands.begin() + static_cast<std::ptrdiff_t>(Next), Run.Commands.end(),
                       [&](const tSentCommand& Sent) { return Matches(Pattern, Sent); });
      if (Found == Run.Commands.end()) {
        // Say what was sent under that name instead, if anything.
        std::string Seen;
        for (std::size_t I = Next; I < Run.Commands.size(); ++I)
          if (Run.Commands[I].Name == Pattern.Name && Seen.empty())
            Seen = Pattern.Name + " " + FormatFields(Run.Commands[I].Fields);
        Fail("command " + Pattern.Text + " not sent" + (Next ? " after the ones before it" : "") +
             (Seen.empty() || Pattern.Fields.empty() ? "" : " (sent: " + Seen + ")"));
        // The patterns after a missing one have no place to start from, so only the first gap is
        // reported.
        break;
      }
      Next = static_cast<std::size_t>(Found - Run.Commands.begin()) + 1;
    }
    // Looks through all the commands of the call, wherever they were sent.
    for (const tCommandPattern& Pattern : Expect.Absent)
      if (std::any_of(Run.Commands.begin(), Run.Commands.end(),
                      [&](const tSentCommand& Sent) { return Matches(Pattern, Sent); }))
        Fail("command " + Pattern.Text + " was sent");
    // The text may stand anywhere in a line, and one matching line is enough.
    for (const std::string& Text : Expect.Log)
      if (std::none_of(Run.Logs.begin(), Run.Logs.end(), [&](const std::string& Line) {
            return Line.find(Text) != std::string::npos;
          }))
        Fail("no log line contains \"" + Text + "\"");
  }
}

}  // namespace hostsim
