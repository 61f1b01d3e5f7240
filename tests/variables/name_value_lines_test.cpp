// The name=value lines behind the open parameters and the information text.
#include "variables/name_value_lines.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace {

TEST(NameValueLinesTest, TextSplitsAtEveryKindOfLineBreak) {
  tNameValueLines Lines;
  // The doubled \n yields an empty line, but the final \r\n adds none.
  Lines.SetText("a=1\r\nb=2\nc=3\rd=4\n\ne=5\r\n");
  EXPECT_EQ((std::vector<std::string>{"a=1", "b=2", "c=3", "d=4", "", "e=5"}), Lines.Lines());
  // Joining puts \r\n between lines only, so mixed breaks come back uniform and the trailing one
  // is lost.
  EXPECT_EQ("a=1\r\nb=2\r\nc=3\r\nd=4\r\n\r\ne=5", Lines.JoinedText());
  Lines.SetText("");
  EXPECT_TRUE(Lines.Lines().empty());
}

TEST(NameValueLinesTest, NamesMatchWhateverTheirCase) {
  tNameValueLines Lines;
  Lines.SetText("PluginName=Settings\r\nAON=\r\nNoValue\r\nИмя=1"_cp1251);
  EXPECT_EQ("Settings", Lines.GetValue("pluginname"));
  EXPECT_EQ("1", Lines.GetValue("иМЯ"_cp1251));
  EXPECT_EQ("", Lines.GetValue("NoValue"));
  EXPECT_EQ(-1, Lines.IndexOfName("NoValue"));
  // AON= already counts as a variable with an empty value, so it is filled in place. NoValue has
  // no "=" and is passed over, and New goes to the end.
  Lines.SetValue("AON", "123");
  Lines.SetValue("pluginname", "Other");
  Lines.SetValue("New", "x");
  EXPECT_EQ(
      (std::vector<std::string>{"pluginname=Other", "AON=123", "NoValue", "Имя=1"_cp1251, "New=x"}),
      Lines.Lines());
  Lines.SetValue("aon", "");
  EXPECT_EQ(-1, Lines.IndexOfName("AON"));
}

}  // namespace
