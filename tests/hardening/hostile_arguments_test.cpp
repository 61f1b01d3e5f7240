// Every export called with null, too small and absurd arguments in every
// state of the module: not initialised, initialised, with a session open,
// and after the last finalisation. Each call must give its documented
// result and detail, with ErrorCode given or null alike, and write nothing
// it was not asked to.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testhost/test_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Cases that should get past the name check use this scenario; null, LongText() and unreadable
// pointers stand for names that must be refused.
constexpr const char* kScenario = "Transit ATS Scenario";
constexpr const char* kOpenText =
    "DBIndex=3\r\nPluginName=ScnSettingsManager\r\nParamsID=TransitDef";
// Opened by the tests themselves through FHost. In the table test that happens only before the
// third round, so the same calls answer ecUnknownSession in the round before it.
constexpr int32_t kOpenACT = 17;
constexpr int32_t kNeverOpened = 4242;
// Serves as a count, a buffer size, a record's size word, a message code and an OpenSessionEx
// argument.
constexpr uint32_t kAbsurd = 0xFFFFFFFF;
constexpr uint32_t kUnset = 0xA5A5A5A5;  // an out word the call must not touch

// The codes are spelled out as numbers here, so a changed value in the module shows as a failed
// expectation.
constexpr int32_t rcOK = 0, rcError = 1, rcPending = 2, rcException = 3;
constexpr int32_t ecNone = 0, ecException = 1, ecUnknownScenario = 0x1000012,
                  ecUnknownSession = 0x2000010, ecBufferTooSmall = 0x2000013;

// The values index kStateNames, so a new state needs its name at the same position. Check treats
// the first and the last alike.
enum tState { sNotInitialised, sInitialised, sSessionOpen, sFinalised };
const char* const kStateNames[] = {"not initialised", "initialised", "a session open", "finalised"};

// What one call must give. Detail is compared with the detail word only when the call was handed
// one.
struct tExpect {
  int32_t Result;
  int32_t Detail;
  // What the in/out word of the call (count, size, handle, queue length)
  // holds afterwards; kUnset: as the caller left it.
  uint32_t Out = kUnset;
  // Set by Expect from the marker kAny; Check then skips the comparison of the word.
  bool AnyOut = false;  // the word's value is not looked at
};

// Differs from kAbsurd by one, so that a case can still demand that a word stays 0xFFFFFFFF.
constexpr uint32_t kAny = 0xFFFFFFFE;  // marks an expectation whose Out is not looked at

// The third argument has three readings. Left out, it is kUnset and the word must still hold the
// case's In; kAny drops the comparison; another value must match exactly. For a case with In = 3,
// Expect(rcError, ecBufferTooSmall) demands 3 afterwards, while Expect(rcOK, ecNone, 0) demands 0.
tExpect Expect(int32_t Result, int32_t Detail, uint32_t Out = kUnset) {
  tExpect E{Result, Detail, Out, Out == kAny};
  return E;
}

// One call: Out is its in/out word, preset by the case; Detail may be null.
using tCall =
    std::function<int32_t(const testhost::tModuleExports&, uint32_t& Out, int32_t* Detail)>;

// Carries expectations for two of the four states. The other two have one answer common to the
// whole table, which Check supplies.
struct tCase {
  const char* Name;
  // Also the expected value afterwards when the expectation's Out is kUnset.
  uint32_t In;  // the in/out word before the call
  tCall Call;
  tExpect Initialised;
  tExpect SessionOpen;
};

// Built once and kept until the program ends, so the pointer from c_str() stays valid for calls
// made long after the table was built.
const std::string& LongText() {
  static const std::string Text(100000, 'x');
  return Text;
}

// Builds the table anew for each round. Both lengths are counted without the terminator, hence the
// + 1 in the expectations; rounds whose expectations do not use a length pass 0. Check makes each
// call twice, so a case must give the same answer when repeated.
std::vector<tCase> Cases(uint32_t DefaultsLength, uint32_t InfoLength) {
  // The buffers are static because the lambdas run after this function has returned; ordinary
  // locals would be gone by then.
  static char Big[4096];
  // Exactly as large as the size of 3 the cases claim, with no spare room behind it.
  static char Small[3];
  // The case that claims 0xFFFFFFFF entries relies on this: the array must grow if the module ever
  // gets more than 16 scenarios.
  static tScenarioEntry Entries[16];  // more than the module has
  static uint8_t Record[8];
  static std::vector<uint8_t> LongRecord;
  LongRecord.assign(100000, 0x33);
  // The first four bytes of a record are its size. Left at the fill value they would claim
  // 0x33333333 bytes, far more than the vector holds.
  const uint32_t LongSize = static_cast<uint32_t>(LongRecord.size());
  std::memcpy(LongRecord.data(), &LongSize, 4);
  // The cases share one 8-byte record, so the size word is written when the call runs, not when
  // the table is built. The four bytes behind it keep what an earlier case left there.
  const auto Sized = [](uint32_t Size) {
    std::memcpy(Record, &Size, 4);
    return static_cast<void*>(Record);
  };
  // A case that answers alike with and without a session open, and one
  // that does not.
  const auto Same = [](const char* Name, uint32_t In, tCall Call, tExpect Expected) {
    // One expectation fills both fields, so opening kOpenACT must make no difference to the
    // answer.
    return tCase{Name, In, std::move(Call), Expected, Expected};
  };
  // For calls addressed to kOpenACT: before it is opened they must report ecUnknownSession,
  // whatever else is wrong with their arguments.
  const auto Sessioned = [](const char* Name, uint32_t In, tCall Call, tExpect Initialised,
                            tExpect Open) {
    return tCase{Name, In, std::move(Call), Initialised, Open};
  };
  using tApi = testhost::tModuleExports;
  // The order matters: the information cases stand before the message cases, so no message of this
  // table has reached kOpenACT when its text length is compared.
  std::vector<tCase> List = {
      // ---- autoEnumScenarios ----
      Same(
          "enum: no buffer, no count", 0,
          [](const tApi& Api, uint32_t&, int32_t* D) {
            return Api.EnumScenarios(nullptr, nullptr, D);
          },
          Expect(rcError, ecBufferTooSmall)),
      Same(
          "enum: no buffer asks the number", 0,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // A null buffer with a count word is a valid question here, unlike a null buffer for
            // the defaults. The number returned is not fixed by the test.
            return Api.EnumScenarios(nullptr, &Out, D);
          },
          Expect(rcOK, ecNone, kAny)),
      Same(
          "enum: count 0", 0,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // No room for entries is still a success, whereas the defaults call with size 0
            // reports ecBufferTooSmall.
            return Api.EnumScenarios(Entries, &Out, D);
          },
          Expect(rcOK, ecNone, 0)),
      Same(
          "enum: count 0xFFFFFFFF", kAbsurd,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // The claimed count is far beyond the array, so the call must stop at the number of
            // scenarios the module has.
            return Api.EnumScenarios(Entries, &Out, D);
          },
          Expect(rcOK, ecNone, kAny)),
      // ---- autoGetScenarioDefaults / DebugData ----
      Same(
          "defaults: no name", sizeof Big,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // Buffer and size are good, so the missing name is the one thing to complain about,
            // and the size word must stay 4096.
            return Api.GetScenarioDefaults(nullptr, Big, &Out, D);
          },
          Expect(rcError, ecUnknownScenario)),
      Same(
          "defaults: a name of 100000 characters", sizeof Big,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            return Api.GetScenarioDefaults(LongText().c_str(), Big, &Out, D);
          },
          Expect(rcError, ecUnknownScenario)),
      Same(
          "defaults: no buffer, no size", 0,
          [](const tApi& Api, uint32_t&, int32_t* D) {
            return Api.GetScenarioDefaults(kScenario, nullptr, nullptr, D);
          },
          Expect(rcError, ecBufferTooSmall)),
      Same(
          "defaults: no buffer, size 4096", sizeof Big,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // The size alone would do, yet the null buffer is refused and the word keeps its 4096.
            return Api.GetScenarioDefaults(kScenario, nullptr, &Out, D);
          },
          Expect(rcError, ecBufferTooSmall)),
      Same(
          "defaults: size 0", 0,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            return Api.GetScenarioDefaults(kScenario, Big, &Out, D);
          },
          Expect(rcError, ecBufferTooSmall)),
      Same(
          "defaults: size 3", 3,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // The size word must stay 3: this call does not report the size it needs, while
            // GetSessionInfo in the same position does.
            return Api.GetScenarioDefaults(kScenario, Small, &Out, D);
          },
          Expect(rcError, ecBufferTooSmall)),
      Same(
          "defaults: size 0xFFFFFFFF", kAbsurd,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // The word comes back as the text length plus the terminator: defaults of 20
            // characters give 21. Big really holds 4096 bytes, which the text must not exceed.
            return Api.GetScenarioDefaults(kScenario, Big, &Out, D);
          },
          Expect(rcOK, ecNone, DefaultsLength + 1)),
      Same(
          "debug data: no name, no buffer, size 0xFFFFFFFF", kAbsurd,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // Name and buffer are both missing, and the answer must name the scenario: this fixes
            // the order of the two checks.
            return Api.GetScenarioDebugData(nullptr, nullptr, &Out, D);
          },
          Expect(rcError, ecUnknownScenario)),
      Same(
          "debug data: no buffer, size 0xFFFFFFFF", kAbsurd,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            return Api.GetScenarioDebugData(kScenario, nullptr, &Out, D);
          },
          Expect(rcError, ecBufferTooSmall)),
      // ---- autoGetPerformanceInfo ----
      Same(
          "performance: no record", 0,
          [](const tApi& Api, uint32_t&, int32_t* D) { return Api.GetPerformanceInfo(nullptr, D); },
          Expect(rcError, ecBufferTooSmall)),
      Same(
          "performance: size word 0", kUnset,
          [=](const tApi& Api, uint32_t& Out, int32_t* D) {
            // A size word too small for the queue length is still answered with rcOK, but the
            // field must not be written. Out carries the field back to Check, which compares it
            // with the preset kUnset.
            auto* Info = static_cast<tPerformanceInfo*>(Sized(0));
            // Preset on each run, since the shared record still holds what the previous case left.
            Info->QueueLength = kUnset;
            const int32_t Result = Api.GetPerformanceInfo(Info, D);
            Out = Info->QueueLength;
            return Result;
          },
          Expect(rcOK, ecNone)),
      Same(
          "performance: size word 3", kUnset,
          [=](const tApi& Api, uint32_t& Out, int32_t* D) {
            // Smaller than the size word itself; the outcome must be the same as for 0.
            auto* Info = static_cast<tPerformanceInfo*>(Sized(3));
            Info->QueueLength = kUnset;
            const int32_t Result = Api.GetPerformanceInfo(Info, D);
            Out = Info->QueueLength;
            return Result;
          },
          Expect(rcOK, ecNone)),
      Same(
          "performance: size word 0xFFFFFFFF", kUnset,
          [=](const tApi& Api, uint32_t& Out, int32_t* D) {
            // The real record is 8 bytes, so the call must fill in its own field and not go by the
            // claimed size. The queue length may be anything at this moment.
            auto* Info = static_cast<tPerformanceInfo*>(Sized(kAbsurd));
            Info->QueueLength = kUnset;
            const int32_t Result = Api.GetPerformanceInfo(Info, D);
            Out = Info->QueueLength;
            return Result;
          },
          Expect(rcOK, ecNone, kAny)),
      // ---- autoOpenSession / autoOpenSessionEx ----
      Same(
          "open: no handle word", 0,
          [](const tApi& Api, uint32_t&, int32_t* D) {
            return Api.OpenSession(nullptr, 99, kScenario, kOpenText,
                                   testhost::tTestHost::Callback(), D);
          },
          Expect(rcError, ecBufferTooSmall)),
      Same(
          "open: no scenario name", kUnset,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // The handle word starts as kUnset and must be 0 afterwards: a refused open clears it.
            return Api.OpenSession(&Out, 99, nullptr, nullptr, testhost::tTestHost::Callback(), D);
          },
          Expect(rcError, ecUnknownScenario, 0)),
      Same(
          "open ex: a name of 100000 characters", kUnset,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            return Api.OpenSessionEx(&Out, 99, LongText().c_str(), kOpenText,
                                     testhost::tTestHost::Callback(), kAbsurd, D);
          },
          Expect(rcError, ecUnknownScenario, 0)),
      Same(
          "open: an open text of 100000 characters", kUnset,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // An open text without a single key must not stop the open. Number 99 is used again on
            // each run, and rcOK is expected each time in both initialised states.
            return Api.OpenSession(&Out, 99, kScenario, LongText().c_str(),
                                   testhost::tTestHost::Callback(), D);
          },
          Expect(rcOK, ecNone, kAny)),
      // ---- autoGetSessionInfo ----
      Same(
          "info: a number never opened", 64,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            return Api.GetSessionInfo(kNeverOpened, Big, &Out, D);
          },
          Expect(rcError, ecUnknownSession)),
      Sessioned(
          "info: no buffer, no size", 0,
          [](const tApi& Api, uint32_t&, int32_t* D) {
            // Before the session exists the unknown number must win over the missing size word;
            // afterwards the missing word is the complaint.
            return Api.GetSessionInfo(kOpenACT, nullptr, nullptr, D);
          },
          Expect(rcError, ecUnknownSession), Expect(rcError, ecBufferTooSmall)),
      Sessioned(
          "info: no buffer, size 0 asks the size", 0,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // With the session open the word receives the size to allocate: a text of 30
            // characters gives 31. With no session it stays 0.
            return Api.GetSessionInfo(kOpenACT, nullptr, &Out, D);
          },
          Expect(rcError, ecUnknownSession, 0), Expect(rcError, ecBufferTooSmall, InfoLength + 1)),
      Sessioned(
          "info: no buffer, size 0xFFFFFFFF", kAbsurd,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            return Api.GetSessionInfo(kOpenACT, nullptr, &Out, D);
          },
          Expect(rcError, ecUnknownSession, kAbsurd), Expect(rcError, ecBufferTooSmall, kAny)),
      Sessioned(
          "info: size 3", 3,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // The word changes from 3 to the needed size, so a caller can retry with a buffer that
            // fits.
            return Api.GetSessionInfo(kOpenACT, Small, &Out, D);
          },
          Expect(rcError, ecUnknownSession, 3), Expect(rcError, ecBufferTooSmall, InfoLength + 1)),
      Sessioned(
          "info: size 0xFFFFFFFF", kAbsurd,
          [](const tApi& Api, uint32_t& Out, int32_t* D) {
            // On success the size word keeps the caller's value; the defaults call replaces it
            // with the length used.
            return Api.GetSessionInfo(kOpenACT, Big, &Out, D);
          },
          Expect(rcError, ecUnknownSession, kAbsurd), Expect(rcOK, ecNone, kAbsurd)),
      // ---- autoProcessMessage ----
      Same(
          "message: a number never opened", 0,
          [=](const tApi& Api, uint32_t&, int32_t* D) {
            // The record is well formed, its size word matching its 8 bytes, so the session number
            // is the one thing wrong.
            return Api.ProcessMessage(kNeverOpened, 0x10030002, Sized(8), 0, -1, D);
          },
          Expect(rcError, ecUnknownSession)),
      Same(
          "message: -1 with another code than the broadcast", 0,
          [](const tApi& Api, uint32_t&, int32_t* D) {
            // Number -1 means every session only together with code 0x1001000C; with another code
            // it is looked up like a normal number and not found.
            return Api.ProcessMessage(-1, 0x10010001, nullptr, 0, -1, D);
          },
          Expect(rcError, ecUnknownSession)),
      Same(
          "message: the close-all code to the lowest number", 0,
          [](const tApi& Api, uint32_t&, int32_t* D) {
            // The reverse of the case above: the broadcast code to a number other than -1
            // addresses one session, even if the number is negative.
            return Api.ProcessMessage(INT_MIN, 0x1001000C, nullptr, INT_MAX, INT_MIN, D);
          },
          Expect(rcError, ecUnknownSession)),
      Sessioned(
          "message: an unknown code, absurd context words", 0,
          [](const tApi& Api, uint32_t&, int32_t* D) {
            // Accepting a message does not depend on its code or context words: the answer is
            // rcPending as for a known one.
            return Api.ProcessMessage(kOpenACT, kAbsurd, nullptr, INT_MIN, INT_MAX, D);
          },
          Expect(rcError, ecUnknownSession), Expect(rcPending, ecNone)),
      Sessioned(
          "message: code 0, size word 0", 0,
          [=](const tApi& Api, uint32_t&, int32_t* D) {
            return Api.ProcessMessage(kOpenACT, 0, Sized(0), 0, -1, D);
          },
          Expect(rcError, ecUnknownSession), Expect(rcPending, ecNone)),
      Sessioned(
          "message: calling number with size word 3", 0,
          [=](const tApi& Api, uint32_t&, int32_t* D) {
            // A size word smaller than itself must not make the call fail; the message is
            // accepted.
            return Api.ProcessMessage(kOpenACT, 0x10030002, Sized(3), 0, -1, D);
          },
          Expect(rcError, ecUnknownSession), Expect(rcPending, ecNone)),
      Sessioned(
          "message: a record of 100000 bytes to every channel event", 0,
          // To a session of its own each time, since these events may end
          // it while the later ones are still being sent: those find no
          // session. The case's answer is rcPending when every call gave
          // one of the two.
          [](const tApi& Api, uint32_t&, int32_t* D) {
            // Static, so that each run gets a fresh number, 1000, 1001 and so on, and does not
            // meet a session left by the run before.
            static int32_t Number = 1000;
            uint32_t Handle = 0;
            const int32_t Own = Number++;
            // The result is not looked at. Where the module is not initialised, the first message
            // below answers rcException, the loop breaks, and that is what the case returns.
            Api.OpenSession(&Handle, Own, kScenario, kOpenText, testhost::tTestHost::Callback(),
                            nullptr);
            int32_t Result = rcPending, Detail = ecNone;
            bool Delivered = false;
            for (uint32_t Code = 0x10030001; Code <= 0x10030014; ++Code) {
              Result = Api.ProcessMessage(Own, Code, LongRecord.data(), 0, -1, &Detail);
              if (Result == rcPending && Detail == ecNone) {
                Delivered = true;
                continue;
              }
              // An unknown session is tolerated here because an earlier event may have ended it;
              // another answer stops the loop and is kept for the caller.
              if (Result != rcError || Detail != ecUnknownSession) break;
            }
            // Folds the mixed outcome into one. If five events were accepted and the rest found no
            // session, the last answer is rcError with ecUnknownSession and becomes rcPending with
            // ecNone. If none was accepted, the error stands and the case fails.
            if (Delivered && (Result == rcPending || Detail == ecUnknownSession)) {
              Result = rcPending;
              Detail = ecNone;
            }
            // The loop needs the detail even when the caller gave no word for it, so it works on
            // its own copy.
            if (D) *D = Detail;
            return Result;
          },
          Expect(rcPending, ecNone), Expect(rcPending, ecNone)),
  };
  return List;
}

// The tests initialise and finalise the module themselves, since the first of them needs the
// states before and after.
class HostileArgumentsTest : public ::testing::Test {
 protected:
  const testhost::tModuleExports& Api() { return FHost.Api(); }

  // Runs the whole table in one state, each call once with a detail word and once without. Side
  // effects such as opened sessions and sent messages therefore happen twice.
  void Check(tState State, uint32_t DefaultsLength, uint32_t InfoLength) {
    for (const tCase& Case : Cases(DefaultsLength, InfoLength)) {
      SCOPED_TRACE(std::string(kStateNames[State]) + ": " + Case.Name);
      // The expectation for both states without a running module. Its Out is kUnset, so the in/out
      // word must keep the case's In.
      tExpect Expected = Expect(rcException, ecException);  // not initialised: nothing touched
      if (State == sInitialised) Expected = Case.Initialised;
      if (State == sSessionOpen) Expected = Case.SessionOpen;
      for (bool WithDetail : {true, false}) {
        uint32_t Out = Case.In;
        // None of the codes above is -7, so a word still holding it was not written.
        int32_t Detail = -7;
        const int32_t Result = Case.Call(Api(), Out, WithDetail ? &Detail : nullptr);
        EXPECT_EQ(Expected.Result, Result) << (WithDetail ? "" : "without a detail word");
        // Without a detail word the local must still be -7, as the call was never given its
        // address.
        EXPECT_EQ(WithDetail ? Expected.Detail : -7, Detail);
        if (!Expected.AnyOut) {
          // For "info: size 3" before the open, Out is 3 and must stay 3; for a refused open it is
          // 0 although In was kUnset.
          EXPECT_EQ(Expected.Out == kUnset ? Case.In : Expected.Out, Out)
              << (WithDetail ? "" : "without a detail word");
        }
      }
    }
  }

  testhost::tTestHost FHost{"transit_test_module"};
};

TEST_F(HostileArgumentsTest, EveryExportInEveryState) {
  // The lengths are 0 because this state does not use the cases' own expectations.
  Check(sNotInitialised, 0, 0);

  Api().Initialize();
  uint32_t DefaultsLength = sizeof(tScenarioEntry);
  char Defaults[512] = {};
  ASSERT_EQ(rcOK, Api().GetScenarioDefaults(kScenario, Defaults, &DefaultsLength, nullptr));
  // Measured from the text itself rather than taken from the returned size, so that the table
  // checks the size the module reports against an independent count.
  DefaultsLength = static_cast<uint32_t>(std::strlen(Defaults));
  Check(sInitialised, DefaultsLength, 0);

  int32_t Result = -1;
  ASSERT_NE(0u, FHost.Open(kOpenACT, kScenario, kOpenText, &Result));
  ASSERT_EQ(rcOK, Result);
  // Taken before the round starts, while the session has seen none of its messages.
  const uint32_t InfoLength = static_cast<uint32_t>(FHost.SessionInfo(kOpenACT).size());
  ASSERT_GT(InfoLength, 0u);
  Check(sSessionOpen, DefaultsLength, InfoLength);
  // Lets the worker finish the messages the round queued before the broadcast is sent.
  ASSERT_TRUE(FHost.WaitIdle());
  // Through all of it the module kept serving: the shutdown broadcast
  // reaches whatever is still open, and the sessions end.
  EXPECT_EQ(rcOK, Api().ProcessMessage(-1, 0x1001000C, nullptr, 0, -1, nullptr));
  // The sessions must have ended before the module is finalised below.
  ASSERT_TRUE(FHost.WaitIdle());

  Api().Finalize();
  // After finalising, the answers must be those of a module that was never initialised.
  Check(sFinalised, 0, 0);
}

// A record whose size word no memory can hold is refused whole.
TEST_F(HostileArgumentsTest, RecordThatCannotBeCopiedIsRefused) {
  Api().Initialize();
  ASSERT_NE(0u, FHost.Open(kOpenACT, kScenario, kOpenText));
  // The size word reads 0xFFFFFFFF while the array has 8 bytes, so the call must give up before a
  // copy is queued.
  uint8_t Record[8] = {0xFF, 0xFF, 0xFF, 0xFF};
  int32_t Detail = -7;
  EXPECT_EQ(rcException, Api().ProcessMessage(kOpenACT, 0x10030002, Record, 0, -1, &Detail));
  EXPECT_EQ(ecException, Detail);
  // The queue length starts as kUnset, so the 0 below proves both that it was written and that the
  // refused message is not waiting.
  tPerformanceInfo Info{sizeof Info, kUnset};
  Api().GetPerformanceInfo(&Info, nullptr);
  EXPECT_EQ(0u, Info.QueueLength);
  Api().Finalize();
}

// Two pages of which the second cannot be touched: a record at the end of
// the first whose size word reaches into the second.
class tPageBeforeAGap {
 public:
  // Protection works on whole pages, so the page size comes from the system. With pages of 4096
  // bytes the gap starts at FBase + 4096, and Tail(16) is FBase + 4080: a read or write of a 17th
  // byte faults.
  tPageBeforeAGap() {
#if defined(_WIN32)
    SYSTEM_INFO Info;
    GetSystemInfo(&Info);
    FPage = Info.dwPageSize;
    FBase = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 2 * FPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD Old;
    // VirtualProtect fails without a place for the old protection, so Old is needed although its
    // value is not used.
    VirtualProtect(FBase + FPage, FPage, PAGE_NOACCESS, &Old);
#else
    FPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    FBase = static_cast<uint8_t*>(
        mmap(nullptr, 2 * FPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(FBase + FPage, FPage, PROT_NONE);
#endif
  }
  ~tPageBeforeAGap() {
#if defined(_WIN32)
    // MEM_RELEASE takes the base address and a size of 0; it frees the whole reservation, both
    // pages at once.
    VirtualFree(FBase, 0, MEM_RELEASE);
#else
    munmap(FBase, 2 * FPage);
#endif
  }
  // The last Size bytes of the first page.
  uint8_t* Tail(std::size_t Size) { return FBase + FPage - Size; }

 private:
  // Size of one page, which is also the distance from FBase to the first byte that cannot be
  // touched.
  std::size_t FPage = 0;
  uint8_t* FBase = nullptr;
};

// Pointers the host should never pass: the module answers rcException with
// detail 1 instead of faulting, queues nothing, and goes on working.
TEST_F(HostileArgumentsTest, PointersThatCannotBeTouchedAreAnException) {
  Api().Initialize();
  ASSERT_NE(0u, FHost.Open(kOpenACT, kScenario, kOpenText));
  auto* const Bad = reinterpret_cast<char*>(0x10);
  tPageBeforeAGap Gap;
  // A record of 16 bytes at the end of the first page claiming 64.
  uint8_t* Cut = Gap.Tail(16);
  const uint32_t Claimed = 64;
  std::memcpy(Cut, &Claimed, 4);
  uint32_t DefaultsSize = 0;
  {
    char Defaults[512];
    DefaultsSize = sizeof Defaults;
    ASSERT_EQ(rcOK, Api().GetScenarioDefaults(kScenario, Defaults, &DefaultsSize, nullptr));
  }
  using tApi = testhost::tModuleExports;
  struct tCase {
    const char* Name;
    uint32_t In;
    tCall Call;
    uint32_t Out;  // the in/out word afterwards
  };
  const tCase Cases[] = {
      {"enumerate into 0x10", 4,
       [&](const tApi& A, uint32_t& Out, int32_t* D) {
         return A.EnumScenarios(reinterpret_cast<tScenarioEntry*>(Bad), &Out, D);
       },
       4},
      {"enumerate into a buffer that ends after 16 bytes", 1,
       [&](const tApi& A, uint32_t& Out, int32_t* D) {
         return A.EnumScenarios(reinterpret_cast<tScenarioEntry*>(Gap.Tail(16)), &Out, D);
       },
       1},
      {"defaults into 0x10", 4096,
       [&](const tApi& A, uint32_t& Out, int32_t* D) {
         return A.GetScenarioDefaults(kScenario, Bad, &Out, D);
       },
       DefaultsSize},
      {"debug data into 0x10", 4096,
       [&](const tApi& A, uint32_t& Out, int32_t* D) {
         return A.GetScenarioDebugData(kScenario, Bad, &Out, D);
       },
       kAny},
      {"performance record at 0x10", 0,
       [&](const tApi& A, uint32_t&, int32_t* D) {
         return A.GetPerformanceInfo(reinterpret_cast<tPerformanceInfo*>(Bad), D);
       },
       0},
      {"information into 0x10", 4096,
       [&](const tApi& A, uint32_t& Out, int32_t* D) {
         return A.GetSessionInfo(kOpenACT, Bad, &Out, D);
       },
       4096},
      {"message record at 0x10", 0,
       [&](const tApi& A, uint32_t&, int32_t* D) {
         return A.ProcessMessage(kOpenACT, 0x10030002, Bad, 0, -1, D);
       },
       0},
      {"message record that runs into a gap", 0,
       [&](const tApi& A, uint32_t&, int32_t* D) {
         return A.ProcessMessage(kOpenACT, 0x10030002, Cut, 0, -1, D);
       },
       0},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    uint32_t Out = Case.In;
    int32_t Detail = -7;
    EXPECT_EQ(rcException, Case.Call(Api(), Out, &Detail));
    EXPECT_EQ(ecException, Detail);
    if (Case.Out != kAny) {
      EXPECT_EQ(Case.Out, Out);
    }
  }
  tPerformanceInfo Info{sizeof Info, kUnset};
  EXPECT_EQ(rcOK, Api().GetPerformanceInfo(&Info, nullptr));
  EXPECT_EQ(0u, Info.QueueLength);
  // Still serving: the same record, whole, is accepted.
  const uint32_t Whole = 16;
  std::memcpy(Cut, &Whole, 4);
  EXPECT_EQ(rcPending, Api().ProcessMessage(kOpenACT, 0x10030002, Cut, 0, -1, nullptr));
  EXPECT_TRUE(FHost.WaitIdle());
  EXPECT_FALSE(FHost.SessionInfo(kOpenACT).empty());
  // That copy proved the record's first page: the size word is now read
  // directly, and the rest that runs into the gap is still refused.
  std::memcpy(Cut, &Claimed, 4);
  int32_t Detail = -7;
  EXPECT_EQ(rcException, Api().ProcessMessage(kOpenACT, 0x10030002, Cut, 0, -1, &Detail));
  EXPECT_EQ(ecException, Detail);
  EXPECT_EQ(rcOK, Api().GetPerformanceInfo(&Info, nullptr));
  EXPECT_EQ(0u, Info.QueueLength);
  Api().Finalize();
}

// The words and texts a call reads or writes besides its buffers: a count
// or size, the session word, the detail word, a scenario name or opening
// text at 0x10 (or a text that runs into a gap) is an exception with
// detail 1 (with nothing written where the detail word itself is bad), and
// nothing is opened or queued.
TEST_F(HostileArgumentsTest, WordsAndTextsThatCannotBeTouchedAreAnException) {
  Api().Initialize();
  ASSERT_NE(0u, FHost.Open(kOpenACT, kScenario, kOpenText));
  // Used by the open cases, each of which must fail, so that asking for this number afterwards
  // shows whether one of them left a session behind.
  constexpr int32_t kRefusedACT = 18;
  auto* const BadWord = reinterpret_cast<uint32_t*>(0x10);
  auto* const BadDetail = reinterpret_cast<int32_t*>(0x10);
  const char* const BadText = reinterpret_cast<const char*>(0x10);
  tPageBeforeAGap Gap;
  char* const Unended = reinterpret_cast<char*>(Gap.Tail(64));
  // There is no terminator before the gap, so a search for the end of the text faults at the 65th
  // byte.
  std::memset(Unended, 'x', 64);
  static tScenarioEntry Entries[16];
  static char Buffer[4096];
  // The first byte is 16 and the others are 0, which on a little-endian machine is a size word
  // equal to the size of the array.
  uint8_t Record[16] = {16};
  tPerformanceInfo Info{sizeof Info, kUnset};
  struct tCase {
    const char* Name;
    // Takes no in/out word: counts and sizes are locals of the lambdas, and their values
    // afterwards are not compared.
    std::function<int32_t(const testhost::tModuleExports&, int32_t* D)> Call;
    // Set where the case ignores D and passes BadDetail; the local detail must then keep its -7,
    // since the module never saw its address.
    bool DetailIsBad;
  };
  const tCase Cases[] = {
      {"enumerate, detail at 0x10",
       [&](const auto& A, int32_t*) {
         uint32_t Count = 16;
         return A.EnumScenarios(Entries, &Count, BadDetail);
       },
       true},
      {"enumerate, count at 0x10",
       [&](const auto& A, int32_t* D) { return A.EnumScenarios(Entries, BadWord, D); }, false},
      {"defaults, detail at 0x10",
       [&](const auto& A, int32_t*) {
         uint32_t Size = sizeof Buffer;
         return A.GetScenarioDefaults(kScenario, Buffer, &Size, BadDetail);
       },
       true},
      {"defaults, size at 0x10",
       [&](const auto& A, int32_t* D) {
         return A.GetScenarioDefaults(kScenario, Buffer, BadWord, D);
       },
       false},
      {"defaults, name at 0x10",
       [&](const auto& A, int32_t* D) {
         uint32_t Size = sizeof Buffer;
         return A.GetScenarioDefaults(BadText, Buffer, &Size, D);
       },
       false},
      {"defaults, name that runs into a gap",
       [&](const auto& A, int32_t* D) {
         uint32_t Size = sizeof Buffer;
         // The start of the name is readable, so testing the first byte alone would not catch it.
         return A.GetScenarioDefaults(Unended, Buffer, &Size, D);
       },
       false},
      {"debug data, detail at 0x10",
       [&](const auto& A, int32_t*) {
         uint32_t Size = sizeof Buffer;
         return A.GetScenarioDebugData(kScenario, Buffer, &Size, BadDetail);
       },
       true},
      {"debug data, size at 0x10",
       [&](const auto& A, int32_t* D) {
         return A.GetScenarioDebugData(kScenario, Buffer, BadWord, D);
       },
       false},
      {"debug data, name at 0x10",
       [&](const auto& A, int32_t* D) {
         uint32_t Size = sizeof Buffer;
         return A.GetScenarioDebugData(BadText, Buffer, &Size, D);
       },
       false},
      {"performance, detail at 0x10",
       [&](const auto& A, int32_t*) { return A.GetPerformanceInfo(&Info, BadDetail); }, true},
      {"open, detail at 0x10",
       [&](const auto& A, int32_t*) {
         uint32_t Session = 0;
         // The callback is null in the open cases of this test; they must be refused, so no
         // session may come to need it.
         return A.OpenSession(&Session, kRefusedACT, kScenario, kOpenText, nullptr, BadDetail);
       },
       true},
      {"open, session word at 0x10",
       [&](const auto& A, int32_t* D) {
         return A.OpenSession(BadWord, kRefusedACT, kScenario, kOpenText, nullptr, D);
       },
       false},
      {"open, name at 0x10",
       [&](const auto& A, int32_t* D) {
         uint32_t Session = 0;
         return A.OpenSession(&Session, kRefusedACT, BadText, kOpenText, nullptr, D);
       },
       false},
      {"open, opening text at 0x10",
       [&](const auto& A, int32_t* D) {
         uint32_t Session = 0;
         return A.OpenSession(&Session, kRefusedACT, kScenario, BadText, nullptr, D);
       },
       false},
      {"open, opening text that runs into a gap",
       [&](const auto& A, int32_t* D) {
         uint32_t Session = 0;
         return A.OpenSession(&Session, kRefusedACT, kScenario, Unended, nullptr, D);
       },
       false},
      {"open ex, detail at 0x10",
       [&](const auto& A, int32_t*) {
         uint32_t Session = 0;
         return A.OpenSessionEx(&Session, kRefusedACT, kScenario, kOpenText, nullptr, 0, BadDetail);
       },
       true},
      {"open ex, session word at 0x10",
       [&](const auto& A, int32_t* D) {
         return A.OpenSessionEx(BadWord, kRefusedACT, kScenario, kOpenText, nullptr, 0, D);
       },
       false},
      {"open ex, name at 0x10",
       [&](const auto& A, int32_t* D) {
         uint32_t Session = 0;
         return A.OpenSessionEx(&Session, kRefusedACT, BadText, kOpenText, nullptr, 0, D);
       },
       false},
      {"open ex, opening text at 0x10",
       [&](const auto& A, int32_t* D) {
         uint32_t Session = 0;
         return A.OpenSessionEx(&Session, kRefusedACT, kScenario, BadText, nullptr, 0, D);
       },
       false},
      {"message, detail at 0x10",
       [&](const auto& A, int32_t*) {
         return A.ProcessMessage(kOpenACT, 0x10030002, Record, 0, -1, BadDetail);
       },
       true},
      {"broadcast, detail at 0x10",
       [&](const auto& A, int32_t*) {
         // Must be refused before anything is delivered: had the broadcast gone out, it would
         // reach kOpenACT, which the end of the test still expects to be open.
         return A.ProcessMessage(-1, 0x1001000C, nullptr, 0, -1, BadDetail);
       },
       true},
      {"information, detail at 0x10",
       [&](const auto& A, int32_t*) {
         uint32_t Size = sizeof Buffer;
         return A.GetSessionInfo(kOpenACT, Buffer, &Size, BadDetail);
       },
       true},
      {"information, size at 0x10",
       [&](const auto& A, int32_t* D) { return A.GetSessionInfo(kOpenACT, Buffer, BadWord, D); },
       false},
  };
  for (const tCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    int32_t Detail = -7;
    EXPECT_EQ(rcException, Case.Call(Api(), &Detail));
    // A bad detail pointer leaves the exception visible in the return value alone.
    EXPECT_EQ(Case.DetailIsBad ? -7 : ecException, Detail);
  }
  // Nothing was opened or queued, and the open session is still served.
  EXPECT_TRUE(FHost.SessionInfo(kRefusedACT).empty());
  EXPECT_EQ(rcOK, Api().GetPerformanceInfo(&Info, nullptr));
  // Covers the message and the broadcast with a bad detail word: both must have been refused
  // before queueing.
  EXPECT_EQ(0u, Info.QueueLength);
  int32_t Detail = -7;
  // The same record as in the refused case, now with a good detail word, so the pointer was the
  // whole reason for the refusal.
  EXPECT_EQ(rcPending, Api().ProcessMessage(kOpenACT, 0x10030002, Record, 0, -1, &Detail));
  EXPECT_EQ(ecNone, Detail);
  EXPECT_TRUE(FHost.WaitIdle());
  // The session is still there after the refused broadcast and the accepted message.
  EXPECT_FALSE(FHost.SessionInfo(kOpenACT).empty());
  Api().Finalize();
}

// A page the host can read but not write.
class tReadOnlyPage {
 public:
  explicit tReadOnlyPage(int32_t Word) {
#if defined(_WIN32)
    FBase = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    std::memcpy(FBase, &Word, sizeof Word);
    DWORD Old;
    VirtualProtect(FBase, 4096, PAGE_READONLY, &Old);
#else
    FBase = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    std::memcpy(FBase, &Word, sizeof Word);
    mprotect(FBase, 4096, PROT_READ);
#endif
  }
  ~tReadOnlyPage() {
#if defined(_WIN32)
    VirtualFree(FBase, 0, MEM_RELEASE);
#else
    munmap(FBase, 4096);
#endif
  }
  int32_t* Word() { return static_cast<int32_t*>(FBase); }

 private:
  void* FBase = nullptr;
};

// A detail word that can be read but not written is found out before
// anything is queued: the message, the broadcast and the message to a
// session that is not open are an exception, the word keeps its value, and
// the session is served afterwards.
TEST_F(HostileArgumentsTest, DetailWordThatCannotBeWrittenQueuesNothing) {
  Api().Initialize();
  ASSERT_NE(0u, FHost.Open(kOpenACT, kScenario, kOpenText));
  ASSERT_TRUE(FHost.WaitIdle());
  FHost.ClearCommands();
  tReadOnlyPage Page(-7);
  uint8_t Record[16] = {16};
  EXPECT_EQ(rcException, Api().ProcessMessage(kOpenACT, 0x10030002, Record, 0, -1, Page.Word()));
  EXPECT_EQ(rcException, Api().ProcessMessage(kOpenACT, 0x1001000C, nullptr, 0, -1, Page.Word()));
  EXPECT_EQ(rcException, Api().ProcessMessage(-1, 0x1001000C, nullptr, 0, -1, Page.Word()));
  EXPECT_EQ(rcException,
            Api().ProcessMessage(kNeverOpened, 0x10030002, Record, 0, -1, Page.Word()));
  EXPECT_EQ(-7, *Page.Word());
  tPerformanceInfo Info{sizeof Info, kUnset};
  EXPECT_EQ(rcOK, Api().GetPerformanceInfo(&Info, nullptr));
  EXPECT_EQ(0u, Info.QueueLength);
  EXPECT_TRUE(FHost.WaitIdle());
  EXPECT_TRUE(FHost.CommandCodes().empty()) << "a refused message reached the session";
  int32_t Detail = -7;
  EXPECT_EQ(rcPending, Api().ProcessMessage(kOpenACT, 0x1001000C, nullptr, 0, -1, &Detail));
  EXPECT_EQ(ecNone, Detail);
  EXPECT_TRUE(FHost.WaitIdle());
  EXPECT_FALSE(FHost.CommandCodes().empty());
  Api().Finalize();
}

}  // namespace
