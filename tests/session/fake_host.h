// An in-process host for session tests: its callback records every command
// with a copy of its record, answers parameter queries from a table by
// writing into the buffer the query names (module and test share one
// address space), and lets a test script the answer of any command.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "boundary/transit_scenario.h"
#include "tests/session/record_bytes.h"

struct tHostCall {
  uint32_t Session = 0;
  int32_t SessionACT = 0;
  uint32_t Code = 0;
  bool HadRecord = false;
  std::vector<uint8_t> Record;  // as the module built it, before the answer
  int32_t ContextA = 0;
  int32_t ContextB = 0;
  int32_t* Detail = nullptr;
  void* RecordAddress = nullptr;
};

class tFakeHost {
 public:
  // Becomes the host behind Callback() until destroyed.
  tFakeHost();
  ~tFakeHost();

  static tHostCallback Callback();

  std::vector<uint32_t> Codes() const;
  std::vector<tHostCall> CallsWithCode(uint32_t Code) const;
  // Parameter numbers asked for, in order.
  std::vector<int32_t> ParamNumbers() const;

  // Values of session parameters; a number without one is refused.
  void SetParam(int32_t Number, std::vector<uint8_t> Bytes) { FParams[Number] = std::move(Bytes); }
  void SetParam(int32_t Number, int32_t Value);
  // Answers Result and Detail for Number, after writing Written into the
  // buffer.
  void RefuseParam(int32_t Number, int32_t Result, int32_t Detail,
                   std::vector<uint8_t> Written = {});
  void AllowParam(int32_t Number) { FRefusals.erase(Number); }

  // Answers commands that carry a record, other than parameter queries;
  // the default (and the answer without a record) is rcOK.
  std::function<int32_t(const tHostCall& Call, void* Record, int32_t* Detail)> FAnswer;
  // The callback throws a C++ exception for every command.
  bool FThrow = false;

  std::vector<tHostCall> FCalls;

 private:
  static int32_t TRANSIT_CALL Entry(uint32_t Session, int32_t SessionACT, uint32_t Command,
                                    void* Record, int32_t ContextA, int32_t ContextB,
                                    int32_t* Detail);
  int32_t AnswerParam(void* Record, int32_t* Detail);

  std::map<int32_t, std::vector<uint8_t>> FParams;
  struct tRefusal {
    int32_t Result;
    int32_t Detail;
    std::vector<uint8_t> Written;
  };
  std::map<int32_t, tRefusal> FRefusals;
};

// A zero-filled record of Size bytes with its size word set.
std::vector<uint8_t> Record(uint32_t Size);
