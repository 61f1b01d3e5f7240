// The mask routines: number completeness by number-plan masks, and the
// correction of the number to dial by a dial mask with its diagnostics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "setup/dial_mask.h"
#include "setup/incoming_params.h"
#include "setup/outgoing_params.h"

namespace {

// Builds the Info text expected when the calling part has a bracket selector the routine does not
// accept, such as "[5](1-)" or "[x]". The comparison is byte for byte in CP1251, so a mask passed
// in has to be in that code page as well; the cases pass plain ASCII.
const std::string kTypeError(const std::string& AonMask) {
  return "ERROR: Неверный тип маски АОН {aonMASK=\""_cp1251 + AonMask +
         "\"}, применено {MASK=\"[1](1-)\"}"_cp1251;
}

// Expected when the calling part does not open with a closed bracket selector, as in "(1-)", "{2}"
// or "[2(-1)".
const std::string kFormatError(const std::string& AonMask) {
  return "ERROR: Неверный формат маски АОН {aonMASK=\""_cp1251 + AonMask +
         "\"}, применено {MASK=\"[1](1-)\"}"_cp1251;
}

// The quoted values are the ones the cases start from, so only a case with number 71234 and
// calling number 495 can expect this text.
const std::string kExcept =
    "Except in CorrectNumberToDial [Number=\"71234\",AON=\"495\",AONIndex=3]";

struct tDialCase {
  const char* Mask;
  const char* Number;
  const char* AON;
  std::string NumberAfter;
  int32_t AONIndexAfter;
  std::string Info;
};

// Runs each case with fresh arguments, since the call changes Number, Info and AONIndex in place.
// The checks do not stop the loop, so one bad row does not hide the later ones.
void ExpectDialCases(const std::vector<tDialCase>& Cases) {
  for (const tDialCase& Case : Cases) {
    SCOPED_TRACE(std::string("mask ") + Case.Mask + ", number \"" + Case.Number + "\"");
    tATSOutgoingCallParams Params;
    Params.Masks = {Case.Mask};
    std::string Number = Case.Number;
    // Cases that expect an empty Info prove that the call clears an old text.
    std::string Info = "stale";
    // Must match the index inside kExcept. An index of -1 afterwards marks a calling part that was
    // applied; 3 means it was absent, ignored or refused.
    int32_t AONIndex = 3;
    CorrectNumberToDial(Params, Number, Case.AON, Info, AONIndex);
    EXPECT_EQ(Number, Case.NumberAfter);
    EXPECT_EQ(AONIndex, Case.AONIndexAfter);
    EXPECT_EQ(Info, Case.Info);
  }
}

TEST(CorrectNumberToDial, WorkedExamples) {
  ExpectDialCases({
      {"[1](1-)", "71234", "495", "71234", 3, ""},
      {"[1]8(1-)", "71234", "495", "871234", 3, ""},
      {"[1](1-)9", "71234", "495", "712349", 3, ""},
      {"[1]8(2-)", "71234", "495", "81234", 3, ""},
      {"[1](3-0)", "71234", "495", "234", 3, ""},
      {"[1]0(1-3)9", "71234", "495", "07129", 3, ""},
      {"[1]112", "71234", "495", "112", 3, ""},
      {"[1](1-);[2](1-)", "71234", "495", "71234495", -1, ""},
      {"[2](1-);[1](1-)", "71234", "495", "49571234", -1, ""},
      {"[1](1-);[2](2-)", "71234", "495", "7123495", -1, ""},
      {"[1](1-);[!](1-)", "71234", "495", "71234/A4/A9/A5", -1, ""},
      {"[1](1-);[5](1-)", "71234", "495", "71234", 3, kTypeError("[5](1-)")},
      {"[1](1-);(1-)", "71234", "495", "71234", 3, kFormatError("(1-)")},
      {"[a](1-)", "71234", "495", "71234", 3, kExcept},
      {"[1](a-)", "71234", "495", "71234", 3, kExcept},
      {"[1](1-);[2](b-)", "71234", "495", "71234", 3,
       "EXCEPTION <'b' is not a valid integer value>"},
  });
}

// When the first position is greater than the last, the results count from the end: (4-2) takes
// the last four digits, 1234, and drops the last two, leaving 12, while (9-0) reaches past the
// start and keeps all. A fault in the number part restores the number and gives kExcept; a fault
// in the calling part keeps the number already shaped, as 81234 shows. An empty calling number
// still sets the index to -1.
TEST(CorrectNumberToDial, RangesLiteralsAndTheCallingNumber) {
  ExpectDialCases({
      {"[1]", "71234", "495", "71234", 3, ""},
      {"[1](1-)", "", "495", "", 3, ""},
      {"[1](9-0)", "71234", "495", "71234", 3, ""},
      {"[1](4-2)", "71234", "495", "12", 3, ""},
      {"[1](2-3)", "71234", "495", "12", 3, ""},
      {"[1]0(2-3)9", "71234", "495", "0129", 3, ""},
      {"[1](2-99)", "71234", "495", "1234", 3, ""},
      {"[1]( 2- 3)", "71234", "495", "12", 3, ""},  // leading blanks before a position
      {"[1](0x2-$3)", "71234", "495", "12", 3, ""},
      {"[1](3)", "71234", "495", "71234", 3, kExcept},  // no "-" in the range
      {"[1](1-", "71234", "495", "71234", 3, kExcept},  // no ")"
      {"[1])1-(", "71234", "495", "71234", 3, kExcept},
      {"[1]((2-3))", "71234", "495", "71234", 3, kExcept},  // "(2-3" is no integer pair
      {"[1](2-z)", "71234", "495", "71234", 3, kExcept},    // the last position is no integer
      {"[1](1-);[2]", "71234", "495", "71234495", -1, ""},
      {"[1](1-);[0](1-)", "71234", "495", "71234/A4/A9/A5", -1, ""},
      {"[1](1-);[!]x#b", "71234", "495", "71234/A0/A0/AB", -1, ""},  // literal caller's number
      {"[1](1-);[1](1-)", "71234", "", "71234", -1, ""},
      {"[1](1-);[2](1-)", "71234", "", "71234", -1, ""},
      {"[3](1-);[2](2-3)", "71234", "495", "9571234", -1, ""},
      {"[1](1-);[9](1-)", "71234", "495", "71234", 3, kTypeError("[9](1-)")},
      {"[1](1-);[x]", "71234", "495", "71234", 3, kTypeError("[x]")},
      {"[1]8(2-);{2}", "71234", "495", "81234", 3, kFormatError("{2}")},  // number part stays
      {"[1]8(2-);[2](z-1)", "71234", "495", "81234", 3,
       "EXCEPTION <'z' is not a valid integer value>"},
      {"[1](1-);[2](1)", "71234", "495", "71234", 3, "EXCEPTION <'' is not a valid integer value>"},
      {"[1](1-);[2", "71234", "495", "71234", 3, ""},  // a calling part shorter than 3 is ignored
      {"[1](1-);[2(-1)", "71234", "495", "71234", 3, kFormatError("[2(-1)")},
      // The first "-" ends the first position, also when it is meant as a sign.
      {"[1](-1-3)", "71234", "495", "71234", 3, kExcept},
      // Positions at the ends of the int32 range do not wrap around.
      {"[1](2147483647-$80000000)", "71234", "495", "71234", 3, ""},
      {"[1](2-$7FFFFFFF)", "71234", "495", "1234", 3, ""},
      {"DISABLED", "71234", "495", "71234", 3, kExcept},
  });
}

TEST(CorrectNumberToDial, MasksTooShortOrMissing) {
  tATSOutgoingCallParams Params;
  // Shared by all the calls below, so each failing call has to leave the number as it was for the
  // next one.
  std::string Number = "71234", Info;
  int32_t AONIndex = 3;
  CorrectNumberToDial(Params, Number, "495", Info, AONIndex);
  EXPECT_EQ(Info,
            "Fail in CorrectNumberToDial (Length(Masks)<=0) "
            "[Number=\"71234\",AON=\"495\",AONIndex=3]");
  // The length is taken of the part before ";" alone: the last mask is long enough as a whole, but
  // its number part is empty.
  for (const char* Mask : {"[1", "", ";[2](1-)"}) {
    SCOPED_TRACE(Mask);
    Params.Masks = {Mask};
    CorrectNumberToDial(Params, Number, "495", Info, AONIndex);
    EXPECT_EQ(Number, "71234");
    EXPECT_EQ(Info,
              "Fail in CorrectNumberToDial (length(numberZoneDSC)<3)"
              "[Number=\"71234\",AON=\"495\",AONIndex=3]");
  }
  // Only the first mask counts.
  Params.Masks = {"[1]1", "[1]2"};
  // The second mask would have given "2".
  CorrectNumberToDial(Params, Number, "495", Info, AONIndex);
  EXPECT_EQ(Number, "1");
}

// A position below 1 is moved to 1 without shortening the count, so (-5, 2) still gives two
// characters. A count past the end stops at the end, and one of zero or less gives an empty piece.
TEST(TextPiece, PositionsFromOneClampedToTheText) {
  const struct {
    int64_t Position, Count;
    const char* Piece;
  } Cases[] = {{1, 2, "ab"}, {0, 2, "ab"}, {-5, 2, "ab"}, {4, 9, "de"},
               {6, 1, ""},   {2, 0, ""},   {2, -1, ""},   {1, 99, "abcde"}};
  for (const auto& Case : Cases)
    EXPECT_EQ(TextPiece("abcde", Case.Position, Case.Count), Case.Piece)
        << Case.Position << "," << Case.Count;
}

// For example 'b' is 11, and 11 + 160 = 171 = AB in hexadecimal. A character that is no
// hexadecimal digit counts as 0.
TEST(CodedDigit, SlashAndHexOfTheDigitPlus160) {
  const struct {
    char C;
    const char* Coded;
  } Cases[] = {{'0', "/A0"}, {'7', "/A7"}, {'9', "/A9"}, {'b', "/AB"},
               {'F', "/AF"}, {'#', "/A0"}, {'*', "/A0"}, {'g', "/A0"}};
  for (const auto& Case : Cases) EXPECT_EQ(CodedDigit(Case.C), Case.Coded) << Case.C;
}

// A number is complete when one mask fits it over its whole length, with lower-case x standing for
// a variable character. Hence 8123 is too short for "8xxxx" and 812345 too long. The empty mask
// does not make the empty number complete.
TEST(IsNumberComplete, NumberPlanMasks) {
  tATSIncomingCallParams Group;
  Group.Masks = {"8xxxx", "123", "5-xxx", "7XXXX", ""};
  const struct {
    const char* Number;
    bool Complete;
  } Cases[] = {
      {"8", false},     {"81234", true}, {"812345", false}, {"123", true},
      {"124", false},   {"", false},     {"8xxxx", true},   {"5-123", false},  // "-": ignored
      {"71234", false},  // upper-case X is a fixed character
      {"7XXXX", true},  {"9", false},    {"8123", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Group.IsNumberComplete(Case.Number), Case.Complete) << '"' << Case.Number << '"';

  // The flag overrides the masks, even for an empty number.
  Group.IgnoreMask = true;
  EXPECT_TRUE(Group.IsNumberComplete(""));
  EXPECT_TRUE(Group.IsNumberComplete("5"));

  // Without masks and without the flag, no mask can complete the number.
  tATSIncomingCallParams NoMasks;
  EXPECT_FALSE(NoMasks.IsNumberComplete("81234"));
}

}  // namespace
