// The shared record helpers and the integer reading they rely on.
#include "boundary/record_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "boundary/int_text.h"
#include "boundary/result_codes.h"

namespace {

// The buffer is two bytes longer than the record and filled with 0xEE, so byte 10 shows a write
// past the requested size. The size word takes bytes 0 to 3, which is why the zero check starts at
// 4.
TEST(RecordHelpersTest, InitRecordZeroFillsAndSetsTheSizeWord) {
  unsigned char Record[12];
  std::memset(Record, 0xEE, sizeof Record);
  EXPECT_EQ(Record, InitRecord(Record, 10));
  EXPECT_EQ(10u, RecordSize(Record));
  for (int I = 4; I < 10; ++I) EXPECT_EQ(0, Record[I]);
  EXPECT_EQ(0xEE, Record[10]);
  EXPECT_EQ(nullptr, InitRecord(nullptr, 10));
  EXPECT_EQ(nullptr, FreeRecord(AllocRecord(40)));
  EXPECT_EQ(nullptr, FreeRecord(nullptr));
}

TEST(RecordHelpersTest, CheckRecordSizeComparesUnsigned) {
  unsigned char Record[8] = {};
  int32_t Detail = 99;
  WriteField<uint32_t>(Record, 0, 8);
  EXPECT_EQ(rcOK, CheckRecordSize(Record, 8, &Detail));
  EXPECT_EQ(ecNone, Detail);
  EXPECT_EQ(rcError, CheckRecordSize(Record, 9, &Detail));
  EXPECT_EQ(ecBufferTooSmall, Detail);
  // A null record is refused even when the required size is 0, which a plain size comparison would
  // let through.
  EXPECT_EQ(rcError, CheckRecordSize(nullptr, 0, &Detail));
  EXPECT_EQ(ecBufferTooSmall, Detail);
  WriteField<uint32_t>(Record, 0, 0xFFFFFFFF);  // a "negative" size is large
  EXPECT_EQ(rcOK, CheckRecordSize(Record, 1000, nullptr));
}

// The size argument works both ways: capacity on entry, needed size on return. The first call
// needs 7 bytes, "abcdef" with its terminator, against a capacity of 4.
TEST(RecordHelpersTest, CopyOutReportsTheNeededSize) {
  const char Source[] = "abcdef";
  char Destination[4] = {'z', 'z', 'z', 'z'};
  int32_t Size = 4, Detail = 99;
  EXPECT_EQ(rcError, CopyOut(Destination, &Size, Source, &Detail, 7));
  EXPECT_EQ(ecBufferTooSmall, Detail);
  EXPECT_EQ(7, Size);
  EXPECT_EQ('z', Destination[0]) << "a refused copy leaves the buffer untouched";
  Size = 4;
  EXPECT_EQ(rcOK, CopyOut(Destination, &Size, Source, &Detail, 3));
  EXPECT_EQ(ecNone, Detail);
  EXPECT_EQ(3, Size);
  EXPECT_EQ(0, std::memcmp(Destination, "abcz", 4));
  // A null buffer is refused although the stated capacity of 10 would do, and the needed size is
  // still reported.
  Size = 10;
  EXPECT_EQ(rcError, CopyOut(nullptr, &Size, Source, &Detail, 3));
  EXPECT_EQ(3, Size);
  EXPECT_EQ(rcError, CopyOut(Destination, nullptr, Source, nullptr, 3));
}

TEST(RecordHelpersTest, ParseShortList) {
  int16_t Items[32];
  int32_t Detail = 99;
  // "x" is no number and -1 is skipped, so 3 and $10 (16) land in neighbouring slots. Unused slots
  // hold -1.
  EXPECT_EQ(rcOK, ParseShortList("3,x,-1,$10", Items, &Detail));
  EXPECT_EQ(ecNone, Detail);
  EXPECT_EQ(3, Items[0]);
  EXPECT_EQ(16, Items[1]);
  for (int I = 2; I < 32; ++I) EXPECT_EQ(-1, Items[I]);

  // 65535 and $FFFF are skipped like -1; larger values keep their low 16 bits.
  EXPECT_EQ(rcOK, ParseShortList("65535 $FFFF 65537,\"7\"", Items, &Detail));
  // 65537 is 0x10001, so its low 16 bits leave 1. The quotes around 7 do not stop it from being
  // read.
  EXPECT_EQ(1, Items[0]);
  EXPECT_EQ(7, Items[1]);
  EXPECT_EQ(-1, Items[2]);

  // Thirty-three numbers are one more than the array holds: the call succeeds, but the detail code
  // reports the cut.
  std::string Long;
  for (int I = 1; I <= 33; ++I) Long += std::to_string(I) + ",";
  Long.pop_back();
  EXPECT_EQ(rcOK, ParseShortList(Long.c_str(), Items, &Detail));
  EXPECT_EQ(ecListTruncated, Detail);
  EXPECT_EQ(1, Items[0]);
  EXPECT_EQ(32, Items[31]);
  // Thirty-two numbers then only items that would be skipped: the walk stops
  // at the 32nd stored value, so they count as left over.
  EXPECT_EQ(rcOK,
            ParseShortList((Long.substr(0, Long.rfind(',')) + ",x,-1").c_str(), Items, &Detail));
  EXPECT_EQ(ecListTruncated, Detail);

  // The 5 is planted so that the -1 found afterwards proves a failed call resets the array too.
  Items[0] = 5;
  EXPECT_EQ(rcError, ParseShortList("", Items, &Detail));
  EXPECT_EQ(ecBufferTooSmall, Detail);
  EXPECT_EQ(-1, Items[0]);
  EXPECT_EQ(rcError, ParseShortList(nullptr, Items, &Detail));
  EXPECT_EQ(rcError, ParseShortList("1", nullptr, &Detail));
}

// Only the low four bits of the second argument count: 0x35 gives 5, placed above the 32 low bits,
// and 0xFFFFFFF0 gives 0.
TEST(RecordHelpersTest, MakeInt64Hi4KeepsFourHighBits) {
  EXPECT_EQ(0x512345678LL, MakeInt64Hi4(0x12345678, 0x35));
  EXPECT_EQ(0xFFFFFFFFLL, MakeInt64Hi4(0xFFFFFFFF, 0xFFFFFFF0));
  EXPECT_EQ(0xFFFFFFFFFLL, MakeInt64Hi4(0xFFFFFFFF, 0xFFFFFFFF));
}

// Hexadecimal text may use all 32 bits, so $FFFFFFFF reads as -1, while decimal text must fit the
// signed range.
TEST(IntTextTest, DecimalAndDollarHexadecimal) {
  struct tCase {
    const char* Text;
    bool Ok;
    int32_t Value;
  };
  const tCase Cases[] = {
      {"0", true, 0},
      {"-12", true, -12},
      {"+7", true, 7},
      {"$1f", true, 31},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {" 1", false, 0},
      {"1x", false, 0},
      {"0x10", false, 0},
  };
  for (const tCase& Case : Cases) {
    int32_t Value = 0;
    EXPECT_EQ(Case.Ok, TryParseInt32(Case.Text, Value)) << Case.Text;
    // The value is compared for accepted texts only; the 0 in the refused rows is a filler.
    if (Case.Ok) {
      EXPECT_EQ(Case.Value, Value) << Case.Text;
    }
  }
}

}  // namespace
