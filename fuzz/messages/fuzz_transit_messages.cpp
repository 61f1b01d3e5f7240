// libFuzzer target of the message path: a transit session fed an arbitrary
// sequence of host messages through Dispatch, as the worker delivers them,
// with a fake host that answers every command arbitrarily but within what
// the module may rely on (it writes only inside the records and buffers the
// commands name, and keeps their size words).
//
// Input: one byte choosing the open text, then items of
//   code selector (1 byte; 0xFF: a raw 32-bit code follows), context A
//   (1 byte), answer seed (1 byte), record length (2 bytes, little endian,
//   at most 8192), the record bytes (its size word is set to the length, as
//   the worker's copy has it).
// Redirect data, message batches and plug-in replies are such records, so
// their offsets, lengths, packed variables and setup texts are arbitrary.
// The module is initialised once; each input starts with the setup managers
// its sessions can reach made afresh, so that no input depends on another.
//
// With TS_WRITE_SEEDS=<dir> in the environment the program writes its seed
// inputs (a normal call, a redirected call, a batch, setup reloads) there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boundary/transit_scenario.h"
#include "runtime/scenario_class.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/message_codes.h"
#include "session/message_records.h"
#include "session/record_access.h"
#include "transit/ats_scenario.h"
#include "transit/registration.h"

namespace {

const uint32_t kCodes[] = {msg::kClose,
                           msg::kSessionEvent02,
                           msg::kSessionEvent03,
                           msg::kRedirectIn,
                           msg::kSessionEvent05,
                           msg::kMessageBatch,
                           msg::kPluginReply,
                           msg::kSessionInfoRequest,
                           msg::kSessionEvent09,
                           msg::kSessionEvent0A,
                           msg::kSessionEvent0B,
                           msg::kShutdown,
                           msg::kTimer,
                           msg::kChanIncomingCall,
                           msg::kChanDigit,
                           msg::kChanHolded,
                           msg::kChanEvent04,
                           msg::kChanOffline,
                           msg::kChanAON,
                           msg::kChanDialing,
                           msg::kChanBusy,
                           msg::kChanFree,
                           msg::kChanAnswer,
                           msg::kChanConnected,
                           msg::kChanError,
                           msg::kChanMakeCall,
                           msg::kChanEvent0E,
                           msg::kChanEvent0F,
                           msg::kChanReady,
                           msg::kChanEvent11,
                           msg::kChanEvent12,
                           msg::kChanEvent13,
                           msg::kChanBridged,
                           msg::kTarOpenSession,
                           msg::kTarAuthorize,
                           msg::kTarReply15,
                           msg::kTarGetEntranceEntry,
                           msg::kTarReply1A,
                           msg::kTarReply1B,
                           msg::kTarCreateMTRService,
                           msg::kTarStartService,
                           msg::kTarFixService,
                           msg::kTarCloseService,
                           msg::kTarCloseSession,
                           msg::kTarReply64,
                           msg::kAuxEvent1,
                           msg::kAuxEvent2,
                           msg::kAuxEvent3,
                           msg::kAuxEvent4};
constexpr std::size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];
constexpr uint32_t kMaxRecord = 8192;
constexpr int kMaxMessages = 256;

const char* const kOpenTexts[] = {
    "DBIndex=3\r\nPluginName=ScnSettingsManager\r\nParamsID=TransitDef", "",
    "InCall.AON=123\r\nUser.X=\"a,b\"\r\nParamsID=Other\r\nSeanceTimeOut=$10",
    "PluginName=\r\nParamsID=\r\nDBIndex=x\r\nFixPeriod=-1\r\nAnswerTimeOut=2147483647"};

// The answers of the fake host for the message being handled: a small
// generator seeded by the message's answer byte.
uint32_t GState = 1;
uint32_t Next() {
  GState ^= GState << 13;
  GState ^= GState >> 17;
  GState ^= GState << 5;
  return GState;
}

int32_t TRANSIT_CALL FakeHost(uint32_t, int32_t, uint32_t Command, void* Record, int32_t, int32_t,
                              int32_t* Detail) {
  const uint32_t Choice = Next();
  if (Record) {
    uint32_t Size;
    std::memcpy(&Size, Record, 4);
    auto* Bytes = static_cast<unsigned char*>(Record);
    if (Command == cmd::kGetParam && Size >= sizeof(tParamQuery)) {
      // A parameter: a few digits, at most as many bytes as the buffer has.
      tParamQuery Query;
      std::memcpy(&Query, Record, sizeof Query);
      auto* Buffer = reinterpret_cast<char*>(static_cast<uintptr_t>(Query.Buffer));
      const int32_t Count = Query.BufferSize > 0 ? static_cast<int32_t>(Choice % 8) : 0;
      for (int32_t I = 0; Buffer && I < Count && I < Query.BufferSize; ++I)
        Buffer[I] = static_cast<char>('0' + Next() % 10);
      if (Buffer && Count < Query.BufferSize) Buffer[Count] = 0;
      if (Choice & 0x100) {
        int32_t Written = Count;
        std::memcpy(Bytes + offsetof(tParamQuery, BufferSize), &Written, 4);
      }
    } else if (Size > 4 && (Choice & 0x30)) {
      // Some fields of the record changed, the size word kept; small values,
      // so that out nodes and timer ids are ones messages can name again.
      for (int Writes = (Choice >> 8) % 4; Writes > 0; --Writes) {
        const uint32_t Offset = 4 + Next() % (Size - 4);
        Bytes[Offset] = static_cast<unsigned char>(Next() % 8);
      }
    }
  }
  if (Detail && (Choice & 0x40)) *Detail = static_cast<int32_t>(Next() % 4);
  return static_cast<int32_t>(Choice % 4);
}

struct tReader {
  const uint8_t* Data;
  std::size_t Size;
  bool Take(void* To, std::size_t Count) {
    if (Count > Size) return false;
    std::memcpy(To, Data, Count);
    Data += Count;
    Size -= Count;
    return true;
  }
};

const tScenarioClassOf<tAutoAtsScenario> GClass;

// The setup managers the sessions can reach, looked up once (the holder
// keeps them in place while it lives; the module lives for the whole run).
const std::vector<tATSSetupMNGR*>& ReachableManagers() {
  static tATSSetupMNGRHolder* Known = nullptr;
  static std::vector<tATSSetupMNGR*> Managers;
  tATSSetupMNGRHolder* Holder = SetupMNGRHolder();
  if (Holder != Known) {
    Managers.clear();
    if (Holder)
      for (const char* Plugin : {"", "ScnSettingsManager"})
        for (const char* Params : {"", "TransitDef", "Other"})
          Managers.push_back(&Holder->GetSetupMNGR(Plugin, Params));
    Known = Holder;
  }
  return Managers;
}

void Run(const uint8_t* Data, std::size_t Size) {
  tReader In{Data, Size};
  uint8_t OpenChoice = 0;
  if (!In.Take(&OpenChoice, 1)) return;
  GState = 0x9E3779B9u ^ OpenChoice;
  for (tATSSetupMNGR* Manager : ReachableManagers()) *Manager = tATSSetupMNGR();
  tScenarioSession* Session = nullptr;
  try {
    Session = GClass.Create(nullptr, 41, kOpenTexts[OpenChoice % 4], &FakeHost);
    int32_t Detail = 0;
    if (Session->Open(&Detail) != 0) {
      Session->FCallback = nullptr;
      DestroySession(Session);
      Session = nullptr;
    }
  } catch (...) {
    Session = nullptr;
  }
  std::vector<unsigned char> Record;
  for (int Count = 0; Session && Count < kMaxMessages; ++Count) {
    uint8_t Head[5];
    if (!In.Take(Head, sizeof Head)) break;
    uint32_t Code = Head[0] < kCodeCount ? kCodes[Head[0]] : Head[0];
    if (Head[0] == 0xFF && !In.Take(&Code, 4)) break;
    const int32_t ContextA = Head[1];
    GState = 0x9E3779B9u ^ (static_cast<uint32_t>(Head[2]) << 8) ^ static_cast<uint32_t>(Count);
    uint32_t Length = static_cast<uint32_t>(Head[3] | (Head[4] << 8));
    if (Length > kMaxRecord) Length = kMaxRecord;
    if (Length > In.Size) Length = static_cast<uint32_t>(In.Size);
    // As the worker's copy: exactly the size word's bytes, at least a word.
    Record.assign(Length < 4 ? 4 : Length, 0);
    In.Take(Record.data(), Length);
    std::memcpy(Record.data(), &Length, 4);
    Session->FContextA = ContextA;
    Session->FContextB = -1;
    int32_t Detail = 0;
    try {
      Session->Dispatch(Code, Length ? Record.data() : nullptr, ContextA, -1, &Detail);
    } catch (...) {
      continue;  // the worker drops the message and keeps the session
    }
    Session->FContextA = 0;
    if (Session->FFinished) break;
  }
  if (Session) {
    try {
      DestroySession(Session);
    } catch (...) {
    }
  }
}

// ---- Seeds ----
void Item(std::vector<uint8_t>& Seed, uint32_t Code, const std::vector<unsigned char>& Record,
          uint8_t Answer = 0) {
  std::size_t Index = 0;
  while (Index < kCodeCount && kCodes[Index] != Code) ++Index;
  Seed.push_back(static_cast<uint8_t>(Index));
  Seed.push_back(1);
  Seed.push_back(Answer);
  Seed.push_back(static_cast<uint8_t>(Record.size()));
  Seed.push_back(static_cast<uint8_t>(Record.size() >> 8));
  Seed.insert(Seed.end(), Record.begin(), Record.end());
}

template <typename T>
std::vector<unsigned char> Bytes(const T& Value) {
  const auto* First = reinterpret_cast<const unsigned char*>(&Value);
  return std::vector<unsigned char>(First, First + sizeof Value);
}

std::vector<unsigned char> Setup(const std::string& Text) {
  tPluginMsg Head{};
  CopyText(Head.Name, sizeof Head.Name, "ScnSettingsManager", kPluginNameMax);
  const std::string Data = std::string{'\x01', '\x01'} + Text;
  Head.DataLength = static_cast<int32_t>(Data.size());
  Head.DataOffset = sizeof(tPluginMsg);
  const auto Record = RecordWithTail(Head, Data.data(), Data.size());
  return std::vector<unsigned char>(Record.begin(), Record.end());
}

void WriteSeeds(const char* Directory) {
  const std::string Text =
      "[Common]\r\nUpdateProcess=Off\r\nIncoming=1\r\nOutgoing=1\r\n[Incoming_1]\r\nNodes=0-10\r\n"
      "MasksCount=1\r\nMasks_1=7xxx\r\nPrefix=7\r\nSynthez_Call=1,2\r\n[Outgoing_1]\r\n"
      "Nodes=100-199\r\nAlertTimeOut=5000\r\nMasksCount=1\r\nMasks_1=[1](1-)\r\n";
  auto Aon = EmptyRecord<tChanAONMsg>();
  CopyText(Aon.Number, sizeof Aon.Number, "4951234567", 36);
  auto Call = EmptyRecord<tChanCallInfoMsg>();
  Call.Node = 5;
  CopyText(Call.Number, sizeof Call.Number, "7123", 64);
  CopyText(Call.CallRootName, sizeof Call.CallRootName, "Root", 32);
  auto Node = EmptyRecord<tChanNodeMsg>();
  Node.Node = 5;
  auto Timer = EmptyRecord<tTimerMsg>();
  Timer.TimerId = 1;
  const auto Write = [&](const char* Name, const std::vector<uint8_t>& Seed) {
    const std::string Path = std::string(Directory) + "/" + Name;
    if (FILE* File = std::fopen(Path.c_str(), "wb")) {
      std::fwrite(Seed.data(), 1, Seed.size(), File);
      std::fclose(File);
    }
  };
  std::vector<uint8_t> Normal{0};
  Item(Normal, msg::kChanAON, Bytes(Aon));
  Item(Normal, msg::kChanIncomingCall, Bytes(Call));
  Item(Normal, msg::kPluginReply, Setup(Text));
  for (uint32_t Code : {msg::kTarOpenSession, msg::kTarAuthorize, msg::kTarGetEntranceEntry,
                        msg::kChanMakeCall, msg::kChanReady, msg::kTarCreateMTRService,
                        msg::kChanDialing, msg::kChanAnswer, msg::kTarStartService})
    Item(Normal, Code, std::vector<unsigned char>(1400, 0));
  Item(Normal, msg::kTimer, Bytes(Timer));
  Item(Normal, msg::kChanOffline, Bytes(Node));
  Write("normal_call", Normal);

  std::vector<uint8_t> Reload{0};
  Item(Reload, msg::kChanIncomingCall, Bytes(Call));
  Item(Reload, msg::kPluginReply, Setup(Text));
  Item(Reload, msg::kPluginReply, Setup("[Common]\r\nUpdateProcess=On\r\n"));
  Item(Reload, msg::kPluginReply,
       Setup("[Common]\r\nOutgoing=2\r\n[Outgoing_2]\r\nMasksCount=-1\r\n"));
  Write("setup_reloads", Reload);

  // A redirected call: the packed variables at the record's end.
  const std::string Packed = "InCall,AON=123,User.X=\"a b\"";
  std::vector<unsigned char> Redirect(kRedirectMsgSize + Packed.size(), 0);
  const uint32_t Offset = kRedirectMsgSize, Length = static_cast<uint32_t>(Packed.size());
  std::memcpy(Redirect.data() + 4, &Offset, 4);
  std::memcpy(Redirect.data() + 8, &Length, 4);
  std::memcpy(Redirect.data() + kRedirectMsgSize, Packed.data(), Packed.size());
  std::vector<uint8_t> Redirected{1};
  Item(Redirected, msg::kRedirectIn, Redirect);
  tMessageBatchMsg Batch{};
  Batch.Count = 2;
  Batch.FirstItem = sizeof Batch;
  std::vector<unsigned char> BatchRecord = Bytes(Batch);
  for (uint32_t Code : {msg::kChanAON, msg::kChanIncomingCall}) {
    const std::vector<unsigned char> Inner = Code == msg::kChanAON ? Bytes(Aon) : Bytes(Call);
    tMessageBatchItem ItemHead{};
    ItemHead.Length = static_cast<uint32_t>(sizeof ItemHead + Inner.size());
    ItemHead.Code = Code;
    const auto Head = Bytes(ItemHead);
    BatchRecord.insert(BatchRecord.end(), Head.begin(), Head.end());
    BatchRecord.insert(BatchRecord.end(), Inner.begin(), Inner.end());
  }
  Item(Redirected, msg::kMessageBatch, BatchRecord);
  Item(Redirected, msg::kPluginReply, Setup(Text));
  Write("redirected_call", Redirected);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* Directory = std::getenv("TS_WRITE_SEEDS")) {
    WriteSeeds(Directory);
    std::exit(0);
  }
  autoInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  Run(Data, Size);
  return 0;
}
