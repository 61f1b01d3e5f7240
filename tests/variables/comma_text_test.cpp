// The comma text that packs the variable sections (and code lists).
#include "boundary/comma_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

using tList = std::vector<std::string>;

struct tWriteCase {
  tList Items;
  std::string Text;
};

TEST(CommaText, Writes) {
  const tWriteCase Cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", ""}, "a,"},
      {{"", "a"}, ",a"},
      {{"AON=5", "Category=3"}, "AON=5,Category=3"},
      {{"a b"}, "\"a b\""},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"Номер=Ёж"_cp1251}, "Номер=Ёж"_cp1251},                // high bytes need no quotes
      {{std::string("a\0b", 3)}, std::string("\"a\0b\"", 5)},  // a zero is a control character
  };
  for (const tWriteCase& Case : Cases)
    EXPECT_EQ(WriteCommaText(Case.Items), Case.Text) << Case.Text;
}

struct tReadCase {
  std::string Text;
  tList Items;
};

TEST(CommaText, Reads) {
  const tReadCase Cases[] = {
      {"", {}},
      {" \t\r\n", {}},
      {"\"\"", {""}},
      {"a,b", {"a", "b"}},
      {"  a , b  ", {"a", "b"}},
      {"a b", {"a", "b"}},  // a blank ends an unquoted item
      {"a,,b", {"a", "", "b"}},
      {"a, ,b", {"a", "", "b"}},
      {"a,", {"a", ""}},  // a comma at the very end adds an empty item
      {"a, ", {"a"}},     // ... but not when blanks follow it
      {",", {"", ""}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"x\"y", {"x", "y"}},
      {"\"unterminated, to the end", {"unterminated, to the end"}},
      {"\"\"\"", {"\""}},
      {std::string("a,b\0c,d", 7), {"a", "b"}},  // a zero byte ends the text
      {std::string("\"a\0b\",c", 7), {"a"}},
  };
  for (const tReadCase& Case : Cases) EXPECT_EQ(ReadCommaText(Case.Text), Case.Items) << Case.Text;
}

TEST(CommaText, RoundTrips) {
  const tList Cases[] = {
      {},
      {""},
      {"", ""},
      {"a", "", "b", ""},
      {" lead", "trail ", "in side", "\"", "\"\"", "a,b", ",", "x=\"y\", z"},
      {"\r\n", "\x01", "=", "Имя=Значение, с пробелом"_cp1251},
  };
  for (const tList& Items : Cases) {
    const std::string Text = WriteCommaText(Items);
    EXPECT_EQ(ReadCommaText(Text), Items) << Text;
  }
}

}  // namespace
