// Taking session variables out of the open-parameter lines.
#include "variables/open_params.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "variables/name_value_lines.h"

namespace {

using tList = std::vector<std::string>;

TEST(OpenParams, TakesLinesOfKnownSections) {
  tVariableContainer Store;
  tList Params{"InCall.AON=123", "Foo=1", "User.X=7"};
  TakeVariablesFromParams(Params, Store);
  EXPECT_EQ(Store.GetValue("InCall.AON"), "123");
  // A bare name is looked up in User, which is where User.X=7 went.
  EXPECT_EQ(Store.GetValue("X"), "7");
  EXPECT_EQ(Params, tList{"Foo=1"});
}

TEST(OpenParams, OtherLinesStayInTheirOrder) {
  tVariableContainer Store;
  // InCall.Name=a=b is cut at its first "=", so the value is a=b. The section name must match in
  // case, which leaves incall.AON=1 behind, and InCall.AON stays because it has no "=".
  tList Params{"DBIndex=4",    "InCall.Name=a=b", "Foo.Bar=1",
               "incall.AON=1", "InCall.AON",      "PluginName=X"};
  TakeVariablesFromParams(Params, Store);
  EXPECT_EQ(Params,
            (tList{"DBIndex=4", "Foo.Bar=1", "incall.AON=1", "InCall.AON", "PluginName=X"}));
  EXPECT_EQ(Store.InCall().Values(), tList{"Name=a=b"});
  EXPECT_TRUE(Store.User().Values().empty());
}

TEST(OpenParams, EarliestLineDecides) {
  tVariableContainer Store;
  // The outcome is that of applying the lines last to first: aon=2 is set, then AON=1 replaces
  // both value and spelling.
  tList Params{"InCall.AON=1", "InCall.aon=2", "Tar.Id=", "Tar.Id=5", "User.Y=", "User.Y="};
  TakeVariablesFromParams(Params, Store);
  EXPECT_EQ(Store.InCall().Values(), tList{"AON=1"});
  EXPECT_FALSE(Store.HasValue("Tar.Id"));  // the empty value removed what the later line set
  EXPECT_TRUE(Store.User().Values().empty());
  EXPECT_TRUE(Params.empty());
}

// The kept block answers and changes as the list of lines it replaces.
TEST(OpenParams, KeptLinesReadAndChangeAsTheLineList) {
  const char* const Texts[] = {
      "",
      "DBIndex=0\r\nPluginName=ScnSettingsManager\r\nParamsID=TransitDef\r\n",
      "a=1\rA=2\n\nnoequals\r\n=empty name\r\nInCall.AON=5\r\nb==x\nlast=",
      "\xc0\xc1=cyrillic\r\n\xe0\xe1=lower\r\nAON=",
      "InCall.AON=1\r\nInCall.aon=2\r\nTar.Id=\r\nTar.Id=5\nUser.Y=\rUser.Y=\r\nFoo.Bar=1\r\n"
      "incall.AON=1\r\nInCall.AON\r\nPluginName=X\n\r\n",
  };
  const std::pair<const char*, const char*> Changes[] = {
      {"AON", "4951112233"}, {"aon", "1"}, {"a", ""},  {"A", ""},   {"\xe0\xe1", "new"},
      {"missing", ""},       {"", "x"},    {"b", "="}, {"AON", ""},
  };
  const char* const Names[] = {"DBIndex",  "pluginname", "ParamsID",   "a",    "A",
                               "noequals", "",           "b",          "last", "AON",
                               "\xc0\xc1", "\xe0\xe1",   "InCall.AON", "x"};
  for (const char* Text : Texts) {
    tVariableContainer Store, Reference;
    tOpenParams Kept;
    Kept.SetText(Text, Store);
    tNameValueLines Lines;
    Lines.SetText(Text);
    TakeVariablesFromParams(Lines.Lines(), Reference);
    EXPECT_EQ(Store.GetPackedText(), Reference.GetPackedText()) << Text;
    for (const auto& [Name, Value] : Changes) {
      ASSERT_EQ(Kept.Lines(), Lines.Lines()) << Text;
      for (const char* Asked : Names) {
        EXPECT_EQ(Kept.GetValue(Asked), Lines.GetValue(Asked)) << Text << " / " << Asked;
        EXPECT_EQ(Kept.Find(Asked), Lines.GetValue(Asked)) << Text << " / " << Asked;
      }
      Kept.SetValue(Name, Value);
      Lines.SetValue(Name, Value);
    }
    EXPECT_EQ(Kept.Lines(), Lines.Lines()) << Text;
  }
}

// Sessions opened with one text read the same lines; a change is the
// changing session's alone, and the lines outlive the sessions that read
// them first. A text that sets a variable sets it in every store.
TEST(OpenParams, SessionsOpenedWithOneTextKeepTheirOwnChanges) {
  const std::string Text = "DBIndex=0\r\nPluginName=ScnSettingsManager\r\nParamsID=TransitDef\r\n";
  tVariableContainer Store;
  auto First = std::make_unique<tOpenParams>();
  auto Second = std::make_unique<tOpenParams>();
  First->SetText(Text, Store);
  Second->SetText(std::string(Text), Store);
  First->SetValue("AON", "4951112233");
  Second->SetValue("pluginname", "Other");
  EXPECT_EQ(First->Lines(), (tList{"DBIndex=0", "PluginName=ScnSettingsManager",
                                   "ParamsID=TransitDef", "AON=4951112233"}));
  EXPECT_EQ(Second->Lines(), (tList{"DBIndex=0", "pluginname=Other", "ParamsID=TransitDef"}));
  tOpenParams Third;
  Third.SetText(Text, Store);
  First.reset();
  Second.reset();
  EXPECT_EQ(Third.Find("ParamsID"), "TransitDef");
  Third.SetValue("DBIndex", "");
  tOpenParams Fourth;
  Fourth.SetText(Text, Store);
  EXPECT_EQ(Fourth.Lines(),
            (tList{"DBIndex=0", "PluginName=ScnSettingsManager", "ParamsID=TransitDef"}));
  EXPECT_EQ(Third.Lines(), (tList{"PluginName=ScnSettingsManager", "ParamsID=TransitDef"}));

  const std::string WithVariable = "InCall.AON=5\r\nFoo=1";
  for (int Session = 0; Session < 2; ++Session) {
    tVariableContainer Own;
    tOpenParams Params;
    Params.SetText(WithVariable, Own);
    EXPECT_EQ(Own.GetValue("InCall.AON"), "5") << Session;
    EXPECT_EQ(Params.Lines(), tList{"Foo=1"}) << Session;
  }
}

}  // namespace
