// Log lines: how the parts are put together, the digit text, and the line
// that reaches the host.
#include <string>

#include "boundary/result_codes.h"
#include "platform/codepage.h"
#include "session/command_codes.h"
#include "session/command_records.h"
#include "session/digit_text.h"
#include "session/log_line.h"
#include "session/record_access.h"
#include "session/text_buffer.h"
#include "session/tick_count.h"
#include "tests/session/session_fixture.h"

namespace {

TEST(LogLineTest, PartsAppearOnlyWhenTheyHaveSomethingToSay) {
  struct tCase {
    const char* Detail;
    const char* Result;
    const char* ResultDetail;
    const char* Note;
    const char* Line;
  };
  // Once a result or its detail is given, the parentheses before the arrow are written even around
  // an empty Detail, as in "E()->R". With neither, an empty Detail leaves no parentheses at all,
  // as in "E".
  const tCase Cases[] = {
      {"", "", "", "", "[P] E"},
      {"D", "", "", "", "[P] E(D)"},
      {"", "R", "", "", "[P] E()->R"},
      {"", "R", "X", "", "[P] E()->R(X)"},
      {"D", "R", "X", "", "[P] E(D)->R(X)"},
      {"", "", "", "N", "[P] E //N"},
      {"", "", "X", "", "[P] E()->(X)"},
      {"D", "R", "X", "N", "[P] E(D)->R(X) //N"},
  };
  for (const tCase& Case : Cases)
    EXPECT_EQ(Case.Line,
              FormatLogLine("P", "E", Case.Detail, Case.Result, Case.ResultDetail, Case.Note));
  // The brackets and the space after them are fixed parts and stay even when all the pieces are
  // empty.
  EXPECT_EQ("[] ", FormatLogLine("", "", "", "", "", ""));
}

// A line composed in place keeps what WriteLog would keep of the whole
// line: the first kLogLineMax characters, whichever piece crosses the end.
TEST(LogLineTest, InPlaceLineKeepsWhatTheHostWouldReceive) {
  // The text around the detail takes 22 characters, 11 on each side. With kLogLineMax - 20 the
  // line is 2 too long and the cut falls inside the note; with the other lengths the detail itself
  // crosses the end.
  for (const std::size_t Length :
       {kLogLineMax - 20, kLogLineMax - 1, kLogLineMax, kLogLineMax + 7}) {
    const std::string Detail(Length, 'd');
    const std::string Whole = FormatLogLine("Ses=-5", "E", Detail, "R", "X", "N");
    // The prefix is put together from pieces and a number and must give the same "[Ses=-5] " that
    // FormatLogLine makes from its first argument.
    tLogLineText Line;
    (Line += '[') += "Ses=";
    Line.AppendDec(-5);
    Line += "] ";
    AppendLogBody(Line, "E", Detail, "R", "X", "N");
    EXPECT_EQ(Whole.substr(0, kLogLineMax), Line.View()) << Length;
  }
}

// Pieces of every short length land whole and in order, whatever lies
// around them, and what does not fit is cut and said to be.
TEST(LogLineTest, PiecesOfEveryLengthAreCopiedWhole) {
  const std::string Source = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string Expected;
  char Storage[400];
  tTextBuffer Text(Storage, sizeof Storage);
  for (std::size_t Length = 0; Length <= 20; ++Length) {
    const std::string Piece = Source.substr(Length % 7, Length);
    Text += Piece;
    Text += '|';
    (Expected += Piece) += '|';
  }
  EXPECT_EQ(Expected, Text.View());
  EXPECT_FALSE(Text.Cut());

  char Small[10];
  tTextBuffer Short(Small, sizeof Small);
  (Short += "0123456") += "789abc";
  EXPECT_EQ("0123456789", Short.View());
  EXPECT_TRUE(Short.Cut());

  // A number that crosses the end keeps its leading digits, as any piece.
  for (const int64_t Number :
       {int64_t{1234}, int64_t{123456}, int64_t{-1234}, int64_t{-123456}, int64_t{12345678901}}) {
    char Five[5];
    tTextBuffer Numbered(Five, sizeof Five);
    Numbered += "ab";
    Numbered.AppendDec(Number);
    EXPECT_EQ(("ab" + std::to_string(Number)).substr(0, 5), Numbered.View());
    EXPECT_TRUE(Numbered.Cut());
  }
  // A short number fits where there is room for it, if not for four digits.
  for (const int64_t Number : {int64_t{-1}, int64_t{7}, int64_t{123}}) {
    char Five[5];
    tTextBuffer Numbered(Five, sizeof Five);
    Numbered += "ab";
    Numbered.AppendDec(Number);
    EXPECT_EQ("ab" + std::to_string(Number), Numbered.View());
    EXPECT_FALSE(Numbered.Cut());
  }
}

TEST(LogLineTest, TextsOfEveryLengthDifferWhereverOneCharacterDoes) {
  const std::string Source = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (std::size_t Length = 0; Length <= 24; ++Length) {
    const std::string A = Source.substr(Length % 5, Length);
    std::string B = A;
    EXPECT_TRUE(SameChars(A.data(), B.data(), Length)) << Length;
    for (std::size_t At = 0; At < Length; ++At) {
      B[At] = '#';
      EXPECT_FALSE(SameChars(A.data(), B.data(), Length)) << Length << " at " << At;
      B[At] = A[At];
    }
  }
}

TEST(LogLineTest, NumbersAsToStringWritesThem) {
  // The short ones (to four digits, and -1) have a way of their own, and
  // so have those of five to eight digits.
  const int64_t Values[] = {0,
                            -1,
                            -2,
                            7,
                            9,
                            10,
                            42,
                            99,
                            100,
                            305,
                            999,
                            1000,
                            1009,
                            4270,
                            9999,
                            10000,
                            -10000,
                            12345,
                            5000001,
                            -5000001,
                            99999999,
                            100000000,
                            4294967295,
                            4294967296,
                            -4294967295,
                            -4294967296,
                            30064775732,
                            1000000000,
                            -1000000000000000000,
                            999999999999999999,
                            INT64_MAX,
                            INT64_MIN};
  for (const int64_t Value : Values) {
    tLogLineText Line;
    Line.AppendDec(Value);
    EXPECT_EQ(std::to_string(Value), Line.View());
  }
}

TEST(DigitTextTest, CodesShowThroughTheDigitTable) {
  EXPECT_EQ("10D*#?", DigitsToText(std::string{1, 10, 0, 11, 12, 16}));
  EXPECT_EQ("D1234567890*#ABC",
            DigitsToText(std::string{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ("??", DigitsToText("\xFF\x80"));
  EXPECT_EQ("", DigitsToText(""));
  // In place: the first Room codes at most, nothing written past them.
  char Text[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ("10D*", DigitsToText(Text, 4, std::string{1, 10, 0, 11, 12, 16}));
  EXPECT_EQ('x', Text[4]);
  EXPECT_EQ("#?", DigitsToText(Text, 4, std::string{12, 16}));
  EXPECT_EQ("", DigitsToText(Text, 0, std::string{1}));
}

using WriteLogTest = SessionTest;

TEST_F(WriteLogTest, TheLineIsStampedAndCut) {
  auto Session = NewSession();
  FHost.FCalls.clear();
  // In code page 1251 each Cyrillic letter is one byte, so the cut below cannot split a letter.
  const std::string Line = "Тайм-аут состояния <Разговор>"_cp1251 + std::string(300, 'x');
  EXPECT_EQ(rcOK, Session->WriteLog(Line, nullptr));
  ASSERT_EQ(std::vector<uint32_t>{cmd::kWriteLog}, FHost.Codes());
  const auto Sent = LoadRecord<tLogRec>(FHost.FCalls[0].Record.data());
  EXPECT_EQ(kFixedNow, FieldValue(Sent.DateTime));
  // Building a string from the array reads up to a zero byte, so this also requires the cut line
  // to be terminated inside the record.
  EXPECT_EQ(Line.substr(0, kLogLineMax), std::string(Sent.Line));
  EXPECT_EQ(kFixedTick, TickCount());
}

// What the host must see for Line: a zero-filled record with the line's
// first kLogLineMax characters, stamped with the fixed clock.
std::vector<uint8_t> LogRecordBytes(std::string_view Line) {
  tLogRec Expected{};
  Expected.Size = sizeof(tLogRec);
  Expected.DateTime = kFixedNow;
  Line.substr(0, kLogLineMax).copy(Expected.Line, kLogLineMax);
  return BytesOf(Expected);
}

// Lines follow each other in one kept record: whatever the line before
// left (a cut one that filled the record, a longer one), the host sees
// zeros past each line.
TEST_F(WriteLogTest, EveryRecordIsZeroPastItsLine) {
  auto Session = NewSession();
  FHost.FCalls.clear();
  const std::string Lines[] = {std::string(300, 'a'),         "b",
                               std::string(120, 'c'),         "",
                               std::string(kLogLineMax, 'd'), std::string(60, 'e')};
  for (const std::string& Line : Lines) EXPECT_EQ(rcOK, Session->WriteLog(Line, nullptr));
  ASSERT_EQ(std::size(Lines), FHost.FCalls.size());
  for (std::size_t I = 0; I < std::size(Lines); ++I)
    EXPECT_EQ(LogRecordBytes(Lines[I]), FHost.FCalls[I].Record) << I;
}

// A host that, inside its callback for a line, makes the module write
// another still finds its record as it was given, and both lines and the
// ones after them arrive whole.
TEST_F(WriteLogTest, ALineWrittenInsideTheCallbackForAnotherLeavesThatOneAlone) {
  auto Session = NewSession();
  FHost.FCalls.clear();
  const std::string Outer(200, 'o'), Inner = "inner", Nested(90, 'n'), After = "after";
  int Depth = 0;
  FHost.FAnswer = [&](const tHostCall& Call, void* Record, int32_t*) {
    if (Call.Code != cmd::kWriteLog || Depth == 2 || Call.Record != LogRecordBytes(Outer)) return 0;
    ++Depth;
    EXPECT_EQ(rcOK, Session->WriteLog(Depth == 1 ? Inner : Nested, nullptr));
    const auto* Bytes = static_cast<const uint8_t*>(Record);
    EXPECT_EQ(LogRecordBytes(Outer), std::vector<uint8_t>(Bytes, Bytes + sizeof(tLogRec)));
    return 0;
  };
  EXPECT_EQ(rcOK, Session->WriteLog(Outer, nullptr));
  EXPECT_EQ(rcOK, Session->WriteLog(After, nullptr));
  EXPECT_EQ(rcOK, Session->WriteLog(Outer, nullptr));
  EXPECT_EQ(rcOK, Session->WriteLog(After, nullptr));
  const std::vector<std::string> Expected = {Outer, Inner, After, Outer, Nested, After};
  ASSERT_EQ(Expected.size(), FHost.FCalls.size());
  for (std::size_t I = 0; I < Expected.size(); ++I)
    EXPECT_EQ(LogRecordBytes(Expected[I]), FHost.FCalls[I].Record) << I;
}

TEST_F(WriteLogTest, WithoutAHostTheLineIsLost) {
  auto Session = NewSession("", 1, nullptr);
  int32_t Detail = 0;
  EXPECT_EQ(rcError, Session->WriteLog("line", &Detail));
  EXPECT_EQ(ecNoCallback, Detail);
}

}  // namespace
