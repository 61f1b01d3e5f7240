/*
 * Plays the host for session tests. The session calls the static Entry through a plain function
 * pointer, and Entry finds the object through GCurrent, so one fake host can serve at a time and
 * must outlive the calls made to it. A call is first copied into FCalls and then answered:
 * parameter queries from FRefusals and FParams, other calls with a record by FAnswer if a test has
 * set it, the rest with 0.
 */
#include "tests/session/fake_host.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "session/command_codes.h"
#include "session/command_records.h"

namespace {

tFakeHost* GCurrent = nullptr;

}  // namespace

tFakeHost::tFakeHost() { GCurrent = this; }
tFakeHost::~tFakeHost() { GCurrent = nullptr; }

tHostCallback tFakeHost::Callback() { return &tFakeHost::Entry; }

int32_t TRANSIT_CALL tFakeHost::Entry(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                      void* Record, int32_t ContextA, int32_t ContextB,
                                      int32_t* Detail) {
  tFakeHost& Host = *GCurrent;
  tHostCall Call;
  Call.Session = Session;
  Call.SessionACT = SessionACT;
  Call.Code = Command;
  Call.HadRecord = Record != nullptr;
  if (Record) {
    uint32_t Size;
    std::memcpy(&Size, Record, sizeof Size);
    // The first four bytes of a record state its whole length. The copy is taken before any
    // answer, so it shows the record as it was sent.
    Call.Record.assign(static_cast<uint8_t*>(Record), static_cast<uint8_t*>(Record) + Size);
  }
  Call.ContextA = ContextA;
  Call.ContextB = ContextB;
  Call.Detail = Detail;
  Call.RecordAddress = Record;
  // Recorded before the throw, so a test can still see the call that failed.
  Host.FCalls.push_back(Call);
  if (Host.FThrow) throw std::runtime_error("host failure");
  if (Command == cmd::kGetParam) return Host.AnswerParam(Record, Detail);
  return Host.FAnswer && Record ? Host.FAnswer(Call, Record, Detail) : 0;
}

int32_t tFakeHost::AnswerParam(void* Record, int32_t* Detail) {
  tParamQuery Query;
  std::memcpy(&Query, Record, sizeof Query);
  void* Buffer = reinterpret_cast<void*>(static_cast<uintptr_t>(Query.Buffer));
  const auto Write = [&](const std::vector<uint8_t>& Bytes) {
    // Never writes past the buffer: a 4-byte value asked for with room for 2 is cut to its first 2
    // bytes and still answers 0.
    const std::size_t Count = std::min<std::size_t>(Bytes.size(), Query.BufferSize);
    if (Count > 0) std::memcpy(Buffer, Bytes.data(), Count);
  };
  // A refusal goes before a value set for the same number, and it can leave bytes in the buffer
  // along with its error.
  if (auto Refusal = FRefusals.find(Query.Number); Refusal != FRefusals.end()) {
    Write(Refusal->second.Written);
    if (Detail) *Detail = Refusal->second.Detail;
    return Refusal->second.Result;
  }
  auto Found = FParams.find(Query.Number);
  if (Found == FParams.end()) {
    if (Detail) *Detail = 0x7E57;
    return 1;
  }
  Write(Found->second);
  if (Detail) *Detail = 0;
  return 0;
}

void tFakeHost::SetParam(int32_t Number, int32_t Value) {
  std::vector<uint8_t> Bytes(sizeof Value);
  std::memcpy(Bytes.data(), &Value, sizeof Value);
  SetParam(Number, std::move(Bytes));
}

void tFakeHost::RefuseParam(int32_t Number, int32_t Result, int32_t Detail,
                            std::vector<uint8_t> Written) {
  FRefusals[Number] = {Result, Detail, std::move(Written)};
}

std::vector<uint32_t> tFakeHost::Codes() const {
  std::vector<uint32_t> Codes;
  for (const auto& Call : FCalls) Codes.push_back(Call.Code);
  return Codes;
}

std::vector<tHostCall> tFakeHost::CallsWithCode(uint32_t Code) const {
  std::vector<tHostCall> Calls;
  for (const auto& Call : FCalls)
    if (Call.Code == Code) Calls.push_back(Call);
  return Calls;
}

std::vector<int32_t> tFakeHost::ParamNumbers() const {
  std::vector<int32_t> Numbers;
  for (const auto& Call : CallsWithCode(cmd::kGetParam))
    Numbers.push_back(Get<int32_t>(Call.Record, offsetof(tParamQuery, Number)));
  return Numbers;
}

std::vector<uint8_t> Record(uint32_t Size) {
  // At least four bytes, so the size field fits: Record(2) gives four bytes that state a size of
  // 2. The rest is zero.
  std::vector<uint8_t> Bytes(Size < 4 ? 4 : Size);
  std::memcpy(Bytes.data(), &Size, sizeof Size);
  return Bytes;
}
