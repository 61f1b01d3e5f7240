// The copy of the information fields host threads read without a lock
// (transit/session_info.h): while one thread rewrites it as fast as it can,
// readers on other threads must only ever get a whole version, never parts
// of two, and never an older version after a newer one. Run under
// ThreadSanitizer and helgrind as well (scripts/test.sh, scripts/valgrind.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "transit/session_info.h"

namespace {

// Version N: every field follows from N, the texts' lengths change with it
// and the state alone changes between some versions, as it does in a call.
tInfoFields Version(uint32_t N) {
  tInfoFields Fields;
  const uint32_t Base = N / 2;  // odd versions change the state alone
  Fields.State = static_cast<int32_t>(N);
  Fields.CallNode = static_cast<int32_t>(Base);
  Fields.OutNode = -static_cast<int32_t>(Base);
  Fields.AuthorType = static_cast<uint8_t>(Base % 3);
  char Digits[16];
  const int Length = std::snprintf(Digits, sizeof Digits, "%u", Base);
  const std::string Number = std::string(Digits, Length) + std::string(Base % 13, '7');
  const std::string Param = std::string(Base % kInfoTextRoom, 'a' + Base % 26);
  tInfoFields::SetText(Fields.CurNumber, Fields.CurNumberSize, Number);
  tInfoFields::SetText(Fields.AuthorParam, Fields.AuthorParamSize, Param);
  return Fields;
}

bool SameFields(const tInfoFields& A, const tInfoFields& B) {
  return A.State == B.State && A.CallNode == B.CallNode && A.OutNode == B.OutNode &&
         A.AuthorType == B.AuthorType && A.Long == B.Long &&
         A.CurNumberText() == B.CurNumberText() && A.AuthorParamText() == B.AuthorParamText();
}

TEST(InfoCopyTest, ReadersSeeOnlyWholeVersionsInTheirOrder) {
  // At least this many versions, and more until the readers have read this
  // often (a loaded machine may start them late); few enough for helgrind,
  // which runs one thread at a time.
  constexpr uint32_t kVersions = 50000;
  constexpr long kReads = 300;
  constexpr uint32_t kMostVersions = 50000000;
  tSharedInfoFields Shared;
  Shared.Write(Version(0));
  std::atomic<bool> Done{false};
  std::atomic<long> Reads{0}, Torn{0}, Backwards{0};
  std::vector<std::thread> Readers;
  for (int R = 0; R < 3; ++R) {
    Readers.emplace_back([&] {
      uint32_t Last = 0;
      while (!Done.load(std::memory_order_relaxed)) {
        tInfoFields Read;
        Shared.Read(Read);
        ++Reads;
        const uint32_t N = static_cast<uint32_t>(Read.State);
        if (!SameFields(Read, Version(N))) ++Torn;
        if (N < Last) ++Backwards;
        Last = N;
        std::this_thread::yield();
      }
    });
  }
  tInfoFields Fields = Version(0);
  uint32_t N = 0;
  while (++N < kMostVersions && (N <= kVersions || Reads.load() < kReads)) {
    const tInfoFields Next = Version(N);
    if (N % 2 == 1) {
      Fields.State = Next.State;
      Shared.WriteState(Fields);
    } else {
      Fields = Next;
      Shared.Write(Fields);
    }
    // Under helgrind, which runs one thread at a time, a writer that never
    // yields keeps the readers from running at all.
    if (N % 256 == 0) std::this_thread::yield();
  }
  Done.store(true);
  for (std::thread& Reader : Readers) Reader.join();

  tInfoFields Final;
  Shared.Read(Final);
  EXPECT_TRUE(SameFields(Final, Version(N - 1)));
  EXPECT_EQ(0, Torn.load()) << "of " << Reads.load() << " reads";
  EXPECT_EQ(0, Backwards.load());
  EXPECT_GE(Reads.load(), kReads);
}

TEST(InfoCopyTest, TextsThatDoNotFitAreRefusedAndTheRestOfTheRoomIsZero) {
  tInfoFields Fields;
  EXPECT_TRUE(tInfoFields::SetText(Fields.CurNumber, Fields.CurNumberSize, "71234567"));
  EXPECT_TRUE(tInfoFields::SetText(Fields.CurNumber, Fields.CurNumberSize, "71"));
  EXPECT_EQ("71", Fields.CurNumberText());
  for (std::size_t I = 2; I < kInfoTextRoom; ++I) EXPECT_EQ(0, Fields.CurNumber[I]) << I;
  EXPECT_FALSE(tInfoFields::SetText(Fields.CurNumber, Fields.CurNumberSize,
                                    std::string(kInfoTextRoom + 1, '1')));
  EXPECT_EQ("71", Fields.CurNumberText()) << "a refused text changes nothing";
  EXPECT_TRUE(tInfoFields::SetText(Fields.AuthorParam, Fields.AuthorParamSize,
                                   std::string(kInfoTextRoom, 'x')));
  EXPECT_EQ(std::string(kInfoTextRoom, 'x'), Fields.AuthorParamText());
}

}  // namespace
