// Taking session variables out of the open-parameter lines.
#include "variables/open_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
