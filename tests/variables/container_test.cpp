// One section of the variable store.
#include "variables/container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

using tList = std::vector<std::string>;

TEST(Container, NamesMatchWithoutLetterCase) {
  tContainer Section("InCall");
  Section.SetValue("AON", "123");
  Section.SetValue("Номер"_cp1251, "1");
  Section.SetValue("ёлка"_cp1251, "2");
  EXPECT_EQ(Section.GetValue("aon"), "123");
  EXPECT_EQ(Section.GetValue("НОМЕР"_cp1251), "1");
  EXPECT_EQ(Section.GetValue("номер"_cp1251), "1");
  EXPECT_EQ(Section.GetValue("ЁЛКА"_cp1251), "2");
  EXPECT_TRUE(Section.HasValue("Aon"));
  EXPECT_FALSE(Section.HasValue("AO"));
  EXPECT_EQ(Section.GetValue("Missing"), "");
}

TEST(Container, SetValueReplacesInPlaceAndEmptyDeletes) {
  tContainer Section("User");
  Section.SetValue("First", "1");
  Section.SetValue("Second", "2");
  Section.SetValue("FIRST", "one=1");  // the name as now written replaces the old one
  EXPECT_EQ(Section.Values(), (tList{"FIRST=one=1", "Second=2"}));
  EXPECT_EQ(Section.GetValue("first"), "one=1");

  Section.SetValue("first", "");
  EXPECT_FALSE(Section.HasValue("First"));
  Section.SetValue("Absent", "");
  EXPECT_EQ(Section.Values(), (tList{"Second=2"}));
}

TEST(Container, HexText) {
  tContainer Section("InCall");
  EXPECT_EQ(Section.GetHexText(), "");
  Section.SetValue("AON", "5");
  EXPECT_EQ(Section.GetHexText(), "414F4E3D35");
  Section.SetValue("Name", "Иван Ё"_cp1251);  // quoted for the blank; high bytes in upper case
  EXPECT_EQ(Section.GetHexText(), "414F4E3D352C224E616D653DC8E2E0ED20A822");

  tContainer Copy("InCall");
  Copy.SetValue("Old", "1");
  Copy.SetHexText(Section.GetHexText());
  EXPECT_EQ(Copy.Values(), Section.Values());
}

struct tHexCase {
  const char* Hex;
  tList Values;
};

TEST(Container, SetHexTextTakesLinesAsTheyCome) {
  const tHexCase Cases[] = {
      {"", {}},
      {"414f4e3d35", {"AON=5"}},           // lower-case digits
      {"414F4E3D353", {"AON=5"}},          // a last unpaired digit is ignored
      {"41zz4F4E3D35", {"AON=5"}},         // a pair that is no hex is dropped
      {"41004F4E3D35", {"AON=5"}},         // so is a zero byte
      {"583D2C6A756E6B", {"X=", "junk"}},  // an empty value and a line without "="
  };
  for (const tHexCase& Case : Cases) {
    tContainer Section("User");
    Section.SetValue("Old", "1");
    Section.SetHexText(Case.Hex);
    EXPECT_EQ(Section.Values(), Case.Values) << Case.Hex;
  }

  tContainer Section("User");
  Section.SetHexText("583D2C6A756E6B");
  EXPECT_TRUE(Section.HasValue("X"));
  EXPECT_FALSE(Section.HasValue("junk"));  // a line without "=" names no variable
  EXPECT_EQ(Section.GetLines(), "User.X=\r\nUser.junk\r\n");
}

}  // namespace
