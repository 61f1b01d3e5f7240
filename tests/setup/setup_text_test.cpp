// The setup text reader: lines, sections, keys, the three value kinds, the
// setup's integers, node lists, tone lists and letter case.
#include "setup/setup_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "setup/node_list.h"
#include "setup/setup_integer.h"
#include "setup/tone_list.h"

namespace {

// A sign comes before the prefix, so "-$10" is -16 but "$-1" is refused. Hexadecimal digits are
// taken as a 32-bit pattern, which makes $FFFFFFFF -1, while decimal 2147483648 is out of range.
// Leading zeros do not use up the 32 bits: $000000010 has nine digits and is 16.
TEST(SetupInteger, ReadsDecimalAndEveryHexadecimalPrefix) {
  const struct {
    const char* Text;
    int32_t Value;
  } Good[] = {
      {"0", 0},
      {"007", 7},
      {"123", 123},
      {"-5", -5},
      {"+7", 7},
      {"$1F", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"x10", 16},
      {"X10", 16},
      {"-$10", -16},
      {"+0x10", 16},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$000000010", 16},
  };
  for (const auto& Case : Good) {
    // A marker that occurs in no case; the failing texts below must leave it unchanged.
    int32_t Value = 12345;
    EXPECT_TRUE(TryReadSetupInteger(Case.Text, Value)) << Case.Text;
    EXPECT_EQ(Value, Case.Value) << Case.Text;
  }
  const char* const Bad[] = {
      "",           "2147483648", "-2147483649", "$",    "0x",  "x",   "-",    "1 ",  " 1", "1a",
      "$100000000", "true",       "--1",         "0x-1", "$-1", "1.0", "00x5", "0b1", "+"};
  for (const char* Text : Bad) {
    int32_t Value = 12345;
    EXPECT_FALSE(TryReadSetupInteger(Text, Value)) << '"' << Text << '"';
    EXPECT_EQ(Value, 12345) << Text;
  }
}

// Unlike the plain reader, this one accepts blanks in front, but still none behind. The error
// quotes the text as given, trailing blank included, and is the wording that dial mask diagnostics
// show between "EXCEPTION <" and ">".
TEST(SetupInteger, MaskConversionSkipsLeadingBlanksAndNamesTheBadText) {
  int32_t Value = 0;
  std::string Error;
  EXPECT_TRUE(TryConvertMaskInteger("  $A", Value, Error));
  EXPECT_EQ(Value, 10);
  EXPECT_FALSE(TryConvertMaskInteger("b", Value, Error));
  EXPECT_EQ(Error, "'b' is not a valid integer value");
  EXPECT_FALSE(TryConvertMaskInteger("", Value, Error));
  EXPECT_EQ(Error, "'' is not a valid integer value");
  EXPECT_FALSE(TryConvertMaskInteger("3 ", Value, Error));
  EXPECT_EQ(Error, "'3 ' is not a valid integer value");
}

TEST(SetupText, LinesSectionsAndKeys) {
  // Each element is a piece that may itself contain line ends, so the reader has to split again
  // and not take an element for a line.
  const tSetupText Text({
      "Before=ignored",
      "[Common]",
      "  \t Incoming = 3 \t",              // stripped around the key and the value
      "; Outgoing=9",                      // comment
      "Outgoing",                          // no "=": never a key
      "Line=a=b",                          // the value runs from the first "="
      "[Mixed]\r\nkey=1\rKEY=2\nOther=x",  // CR, LF and CR LF inside one piece
      "[  Spaced Name  ]",
      "Empty=",
      "[mixed]",  // same name, later: replaces the first
      "Kept=yes",
      std::string("[Tail]\nA=1\0B=2", 14),  // a zero byte ends the text
      "[AfterZero]",
  });
  // A key ahead of the first section belongs to no section.
  EXPECT_EQ(Text.Find("Common", "Before"), nullptr);
  EXPECT_EQ(Text.ReadInteger("COMMON", "incoming", 0), 3);
  EXPECT_EQ(Text.Find("Common", "Outgoing"), nullptr);
  EXPECT_EQ(Text.Find("Common", "; Outgoing"), nullptr);
  EXPECT_EQ(Text.ReadText("Common", "Line", ""), "a=b");
  EXPECT_EQ(Text.Find("Mixed", "key"), nullptr);  // the earlier [Mixed] is not consulted
  EXPECT_EQ(Text.ReadText("MIXED", "kept", ""), "yes");
  EXPECT_TRUE(Text.HasSection("spaced name"));
  // Find tells an empty value from a missing key, and ReadText gives its default only for the
  // missing one.
  ASSERT_NE(Text.Find("Spaced Name", "Empty"), nullptr);
  EXPECT_EQ(Text.ReadText("Spaced Name", "Empty", "default"), "");
  EXPECT_EQ(Text.ReadText("Spaced Name", "Missing", "default"), "default");
  EXPECT_EQ(Text.ReadInteger("Tail", "A", 0), 1);
  // The zero byte lies in the element before this section, so it ends the whole text and not just
  // its own piece.
  EXPECT_FALSE(Text.HasSection("AfterZero"));
}

TEST(SetupText, ReadsCrLfTextSplitIntoLines) {
  static const char kRaw[] = "[A]\r\nK=1\r\n\r\n[B]\rK=2\nK=3\n\0[C]";
  // The explicit size keeps the zero byte inside the text, where a plain conversion would stop;
  // the -1 leaves out the literal's own terminator.
  const std::string Raw(kRaw, sizeof kRaw - 1);
  const std::vector<std::string> Lines = SplitSetupLines(Raw);
  const tSetupText Text(Lines);
  EXPECT_EQ(Text.ReadInteger("A", "K", 0), 1);
  EXPECT_EQ(Text.ReadInteger("B", "K", 0), 3);  // the last occurrence counts
  EXPECT_FALSE(Text.HasSection("C"));
}

// An integer that is missing, empty or unreadable gives the caller's default. A boolean is true
// for any readable integer other than zero, so Neg is true, while "yes" is no integer and counts
// as false.
TEST(SetupText, ValueKinds) {
  const tSetupText Text(
      {"[S]", "Hex=$2", "Word=two", "Empty=", "Yes=yes", "Two=2", "Zero=0x0", "Neg=-1"});
  EXPECT_EQ(Text.ReadInteger("S", "Hex", 0), 2);
  EXPECT_EQ(Text.ReadInteger("S", "Word", 7), 7);
  EXPECT_EQ(Text.ReadInteger("S", "Empty", 7), 7);
  EXPECT_EQ(Text.ReadInteger("S", "Missing", 7), 7);
  EXPECT_EQ(Text.ReadInteger("Nowhere", "Hex", 7), 7);
  EXPECT_FALSE(Text.ReadBoolean("S", "Yes"));
  EXPECT_TRUE(Text.ReadBoolean("S", "Two"));
  EXPECT_TRUE(Text.ReadBoolean("S", "Neg"));
  EXPECT_FALSE(Text.ReadBoolean("S", "Zero"));
  EXPECT_FALSE(Text.ReadBoolean("S", "Missing"));
}

// Numbers come back in ascending order, not in that of the text, and none above the limit. "01",
// "+2" and an empty number are left out, so a number has only one spelling.
TEST(SetupText, NumberedSectionsAndKeysAreFoundInPlainDecimal) {
  const tSetupText Text({"[outgoing_3]", "MASKS_7=a", "Masks_07=b", "Masks_9=c", "[Outgoing_1]",
                         "[Outgoing_01]", "[Outgoing_+2]", "[Outgoing_9]", "[Outgoing_]"});
  EXPECT_EQ(Text.NumberedSections("Outgoing_", 100), (std::vector<int32_t>{1, 3, 9}));
  EXPECT_EQ(Text.NumberedSections("Outgoing_", 8), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(Text.NumberedKeys("Outgoing_3", "Masks_", 8), (std::vector<int32_t>{7}));
}

// Node lists read straight from the text and parsed once must agree.
void ExpectNodes(const char* List, const std::vector<int32_t>& Held,
                 const std::vector<int32_t>& NotHeld) {
  // Both forms are asked about the same nodes, so a change to one of them alone is caught here.
  const tNodeList Parsed(List);
  for (int32_t Node : Held) {
    EXPECT_TRUE(IsNodeInRanges(List, Node)) << '"' << List << "\" " << Node;
    EXPECT_TRUE(Parsed.Contains(Node)) << '"' << List << "\" " << Node;
  }
  for (int32_t Node : NotHeld) {
    EXPECT_FALSE(IsNodeInRanges(List, Node)) << '"' << List << "\" " << Node;
    EXPECT_FALSE(Parsed.Contains(Node)) << '"' << List << "\" " << Node;
  }
}

// Blanks and commas both separate items, so "0 - 10" is three items and the lone "-" is skipped.
// An item is split at its first "-", which makes "-5" a range without a low end; negative nodes
// can be written in hexadecimal, as $FFFFFFFF for -1. A range whose low end is above its high end
// is empty. Quotes keep separators inside an item, so "1 5" in quotes is no number.
TEST(NodeList, ItemsRangesAndSkippedItems) {
  ExpectNodes("0-2047", {0, 1000, 2047}, {-1, 2048});
  ExpectNodes("0 - 10", {0, 10}, {1, 5, 9});
  ExpectNodes("10-0", {}, {0, 5, 10});
  ExpectNodes("5,7-9 12", {5, 7, 8, 9, 12}, {6, 10, 11, 13});
  ExpectNodes("\"3\" \"4-6\",\"8\"", {3, 4, 6, 8}, {7});
  ExpectNodes("$A-0x0C, x20", {10, 11, 12, 32}, {9, 13, 20});
  ExpectNodes("1-2-3", {}, {1, 2, 3});  // the high end "2-3" is no number
  ExpectNodes("-, -5, 5-, a-b, junk", {}, {-5, 0, 5});
  ExpectNodes("5--3", {}, {-3, 0, 5});
  ExpectNodes("$FFFFFFFF, $FFFFFFF0-$FFFFFFF2", {-1, -16, -14}, {0, -13});
  ExpectNodes("2147483647 2147483648", {INT32_MAX}, {INT32_MIN});
  ExpectNodes("\"1-5", {1, 3, 5}, {6});  // an unterminated quote runs to the end
  ExpectNodes("\"1 5\"", {}, {1, 5});
  ExpectNodes("", {}, {0});
  ExpectNodes(",,, ,", {}, {0});
  ExpectNodes("1-3,2-8, 9", {1, 5, 8, 9}, {0, 10});
}

TEST(ToneList, CodesAsTheToneCommandPlaysThem) {
  EXPECT_EQ(ToneCodes("$0003"), (std::vector<int16_t>{3}));
  EXPECT_EQ(ToneCodes("1,$0002,x,3"), (std::vector<int16_t>{1, 2, 3}));
  // The results fit a code cut to 16 bits: $10005 leaves 5, while -1, $FFFF and 65535 all become
  // -1 and are skipped.
  EXPECT_EQ(ToneCodes("-1 $FFFF, 65535 4 $10005"), (std::vector<int16_t>{4, 5}));
  EXPECT_EQ(ToneCodes(""), (std::vector<int16_t>{}));
  std::string ThirtyThree;
  // One code more than the 32 that are returned; the first ones are kept, so the last is 32.
  for (int I = 1; I <= 33; ++I) ThirtyThree += std::to_string(I) + ",";
  const std::vector<int16_t> Codes = ToneCodes(ThirtyThree);
  ASSERT_EQ(Codes.size(), 32u);
  EXPECT_EQ(Codes.back(), 32);
}

// The same folding makes names match without regard to case. Е and Ё remain different letters, and
// characters without case, such as "_", stay as they are.
TEST(CaseFold, LatinAndCyrillicLettersFold) {
  EXPECT_TRUE(platform::SameTextCp1251("Alpha->7", "ALPHA->7"));
  EXPECT_TRUE(platform::SameTextCp1251("Транзит->Ёлка"_cp1251, "тРАНЗИТ->ёЛКА"_cp1251));
  EXPECT_FALSE(platform::SameTextCp1251("Alpha->7", "Alpha->8"));
  EXPECT_FALSE(platform::SameTextCp1251("Е"_cp1251, "Ё"_cp1251));
  EXPECT_EQ(platform::Cp1251Lowered("ABC_Ґ"_cp1251), "abc_ґ"_cp1251);
}

}  // namespace
