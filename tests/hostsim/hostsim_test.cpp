// The host simulator's own parts: the scenario file reader with its error
// positions, the code-page conversion, the expectation checks of a play
// through the real module, and the diagram files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "hostsim/cli.h"
#include "hostsim/module_host.h"
#include "hostsim/report.h"
#include "hostsim/scenario_file.h"
#include "hostsim/sim_host.h"
#include "hostsim/text_codec.h"

namespace hostsim {
namespace {

// Scenario texts are parsed from strings, and the play tests run them through a transit_scenario
// module, so most checks need no scenario file on disk. A play goes in a fixed order: load and
// initialise the module, read the scenario, build a tSimHost on both, Run it, then look at Calls
// and Trace before finalising. Expectations written in a scenario do not fail a test by
// themselves: they end up as texts in each call's Failures, which the tests compare. ErrorOf turns
// a tScenarioError into its message and lets other exceptions escape, which fails the test.
std::string ErrorOf(const std::string& Text) {
  try {
    ReadScenarioText(Text, "s.toml");
  } catch (const tScenarioError& Error) {
    return Error.what();
  }
  return "no error";
}

TEST(ScenarioFileTest, MalformedFilesNameTheLine) {
  const struct {
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"[[call]]\nnode = 1\nnumber = \"12\n", "s.toml:3:"},
      {"[[call]]\nnode = 1\ncolour = 3\n", "s.toml:3: unknown key \"colour\" in [[call]]"},
      {"[[call]]\nnode = \"one\"\n", "s.toml:2: \"node\" must be an integer"},
      {"[[call]]\nanswer = \"soon\"\n", "s.toml:2: \"answer\" must be a number of seconds"},
      {"[[call]]\nmake_call = \"maybe\"\n", "s.toml:2: \"make_call\" is seized"},
      {"title = \"no calls\"\n", "s.toml:1: the scenario has no [[call]]"},
      {"setup = \"missing.ini\"\n[[call]]\n", "s.toml:1: cannot read"},
      {"[tariff]\nrefund = { granted = 1 }\n[[call]]\n",
       "s.toml:2: unknown tariff request \"refund\""},
      {"[[call]]\n[[call.event]]\nat = 1\nkind = \"explode\"\n", "s.toml:4: \"kind\" is one of"},
      {"[[call]]\nsession = 4\n[[call]]\nsession = 4\n", "s.toml:3: session 4 is used twice"},
      {"[[call]]\nnumber = \"中\"\n", "s.toml:2: \"number\" has a character code page 1251 lacks"},
      {"[host]\nparams = { thirteen = 20 }\n[[call]]\n", "s.toml:2: session parameters are keyed"},
  };
  // rfind with start position 0 can match at the very beginning alone, so this is a prefix test
  // and the expected texts may stop where the wording no longer matters.
  for (const auto& Case : Cases)
    EXPECT_EQ(0u, ErrorOf(Case.Text).rfind(Case.Expected, 0)) << ErrorOf(Case.Text);
}

TEST(ScenarioFileTest, ReadsTimesTextsAndPerCallTariffOverrides) {
  const tScenario Scenario = ReadScenarioText(R"(
[host]
start_time = 2027-01-02T03:04:05
params = { 13 = 20, 8 = "123" }
[tariff]
create_service = { granted = 30 }
[[call]]
node = 7
number = "5551234"
root = "Город"
answer = 2.5
digits = "12"
tariff = { create_service = { fix_period = 10 } }
)",
                                              "s.toml");
  ASSERT_EQ(1u, Scenario.Calls.size());
  const tCall& Call = Scenario.Calls[0];
  // Times are written in seconds and kept in milliseconds, so 2.5 becomes 2500. The -1 makes a
  // missing answer fail instead of throwing.
  EXPECT_EQ(2500, Call.Answer.value_or(-1));
  EXPECT_EQ("\xC3\xEE\xF0\xEE\xE4", Call.Root);  // code page 1251
  ASSERT_EQ(2u, Call.Digits.size());
  // The second digit of "12" is placed 1500 ms along, in the same unit as the answer time.
  EXPECT_EQ(1500, Call.Digits[1].first);
  // A call's tariff is laid over the scenario's field by field: Granted 30 comes from [tariff],
  // FixPeriod 10 from the call. The scenario's own entry must stay as it was, with the default 60.
  EXPECT_EQ(30, Call.Tariff.at("create_service").Granted);
  EXPECT_EQ(10, Call.Tariff.at("create_service").FixPeriod);
  EXPECT_EQ(60, Scenario.Tariff.at("create_service").FixPeriod);
  // The quotes decide the kind of a parameter: "123" is kept as text although it looks like a
  // number, while the bare 20 is an integer.
  EXPECT_TRUE(Scenario.Params.at(8).IsText);
  EXPECT_EQ(20, Scenario.Params.at(13).Integer);
  // 2 January 2027 is day 46389, and 03:04:05 is 11045 of 86400 seconds, about 0.128 of a day. The
  // tolerance of 0.001 is roughly 86 seconds.
  EXPECT_NEAR(46389.128, Scenario.StartDateTime, 0.001);
}

TEST(TextCodecTest, ConvertsBetweenCodePage1251AndUtf8) {
  EXPECT_EQ("Разговор", Cp1251ToUtf8("\xD0\xE0\xE7\xE3\xEE\xE2\xEE\xF0"));
  // The literal is split because a hex escape takes as many hex digits as follow; joined, the 5
  // would become part of the escape.
  EXPECT_EQ(
      "\xB9"
      "5",
      Utf8ToCp1251("№5").value_or(""));
  // Two different refusals give the same empty result: a valid character the code page lacks, and
  // a byte that can never occur in UTF-8.
  EXPECT_FALSE(Utf8ToCp1251("中").has_value());
  EXPECT_FALSE(Utf8ToCp1251("\xFF").has_value());
}

// The calls in these tests use nodes 1 to 4, inside the range of Incoming_1, and four-digit
// numbers as long as its mask. A new call should keep to both.
const char* kSetup =
    "[Common]\nIncoming=1\nOutgoing=1\n[Incoming_1]\nNodes=1-9\nMasksCount=1\nMasks_1=xxxx\n"
    "[Outgoing_1]\nNodes=40-49\n";

// The setup has line breaks, so it goes into a triple-quoted TOML string. Call comes after the
// table is complete and may therefore open tables of its own, such as [tariff]. Line numbers in
// errors count the setup's lines too.
tScenario ScenarioWith(const std::string& Call) {
  return ReadScenarioText(
      "[settings.sets]\nTransitDef = { text = \"\"\"" + std::string(kSetup) + "\"\"\" }\n" + Call,
      "s.toml");
}

TEST(PlayTest, ExpectationsThatDoNotHoldAreEachReported) {
  tModuleHost Module(ModulePath("transit_scenario"));
  Module.Initialize();
  const tScenario Scenario = ScenarioWith(R"(
[[call]]
node = 2
number = "1234"
answer = 1.0
talk = 4.0
[call.expect]
release_cause = 17
billed_seconds = 4
conversation_seconds = 4
commands = ["ChanDial", "ChanMakeCall"]
absent = ["TarStartService"]
log = ["no such line"]
closed = true
)");
  tSimHost Host(Module, Scenario);
  Host.Run();
  const std::vector<std::string>& Failures = Host.Calls()[0].Failures;
  // The whole list is compared, so order and number matter, and the three expectations that hold
  // (billed and conversation seconds, closed) must add nothing. The commands are checked as a
  // sequence: ChanDial is found, and the failure is that no ChanMakeCall follows it.
  const std::vector<std::string> Expected = {
      "release cause 16, expected 17", "command ChanMakeCall not sent after the ones before it",
      "command TarStartService was sent", "no log line contains \"no such line\""};
  EXPECT_EQ(Expected, Failures);
  Module.Finalize();
}

TEST(PlayTest, TenMinutesOfConversationPlayInVirtualTime) {
  tModuleHost Module(ModulePath("transit_scenario"));
  Module.Initialize();
  // Ten requests fit because the gaps are each a little over 60 seconds: nine gaps after the first
  // request take somewhat more than 540 seconds, while an eleventh request would need over 600.
  const tScenario Scenario = ScenarioWith(R"(
[tariff]
create_service = { fix_period = 60 }
[[call]]
node = 3
number = "1234"
answer = 1.0
talk = 600.0
hangup = "callee"
[call.expect]
billed_seconds = 600
conversation_seconds = 600
fix_requests = 10
release_cause = 16
closed = true
)");
  tSimHost Host(Module, Scenario);
  // In the check that follows, Failures[0] is evaluated on failure alone, so an empty list is
  // never indexed.
  Host.Run();
  // The first fix request follows the first tick, then one each time more
  // than the fix period has passed since the last.
  EXPECT_TRUE(Host.Calls()[0].Failures.empty()) << Host.Calls()[0].Failures[0];
  Module.Finalize();
}

// Several calls at once on different nodes: the worker handles one message
// at a time, so the host's trace, virtual times included, is the same on
// every run.
TEST(PlayTest, ConcurrentCallsPlayTheSameWayEveryTime) {
  tModuleHost Module(ModulePath("transit_scenario"));
  const tScenario Scenario = ScenarioWith(R"(
[[call]]
node = 1
number = "1234"
answer = 1.0
talk = 3.0
[[call]]
node = 2
number = "1235"
answer = 0.5
talk = 4.0
hangup = "callee"
[[call]]
node = 3
number = "1236"
busy = 0.7
)");
  // Each play on a module initialised anew, as a host restarts it.
  auto Play = [&] {
    Module.Initialize();
    std::string Text;
    {
      // The inner block ends the host before the module is finalised, and the trace is copied into
      // Text while the host still exists.
      tSimHost Host(Module, Scenario);
      Host.Run();
      // Time, call, name and fields all go into the text, so a shift in any of them makes the
      // plays differ.
      for (const tTraceEntry& Entry : Host.Trace())
        Text += std::to_string(Entry.Time) + " " + std::to_string(Entry.Call) + " " + Entry.Name +
                " " + Entry.Fields + "\n";
    }
    Module.Finalize();
    return Text;
  };
  const std::string First = Play();
  // Two empty or cut-off traces would also be equal, so first make sure the busy call was really
  // played.
  EXPECT_NE(std::string::npos, First.find("OnChanBusy"));
  const std::string Second = Play();
  // On a difference, show the first line where the plays part.
  std::size_t At = 0;
  while (At < First.size() && At < Second.size() && First[At] == Second[At]) ++At;
  // Both texts agree up to At, so one line start serves for both. With "ab\ncd\n" and "ab\nce\n",
  // At is 4, the break before it is at 2, Line is 3, and "cd" and "ce" are shown.
  const std::size_t Line =
      First.rfind('\n', At) == std::string::npos ? 0 : First.rfind('\n', At) + 1;
  EXPECT_TRUE(First == Second) << "first play:  " << First.substr(Line, First.find('\n', At) - Line)
                               << "\nsecond play: "
                               << Second.substr(Line, Second.find('\n', At) - Line);
}

TEST(ReportTest, DiagramsAreSelfContainedAndEscaped) {
  tModuleHost Module(ModulePath("transit_scenario"));
  Module.Initialize();
  const tScenario Scenario = ScenarioWith(R"(
[[call]]
name = "a <b> & c"
node = 4
number = "1234"
answer = 1.0
talk = 2.0
)");
  tSimHost Host(Module, Scenario);
  Host.Run();
  const std::string Folder = (std::filesystem::temp_directory_path() / "hostsim_test_svg").string();
  // Files left by an earlier run that broke off would upset the count of files at the end.
  std::filesystem::remove_all(Folder);
  const auto Paths = WriteDiagrams(Folder, Scenario, Host.Trace(), Host.Calls());
  ASSERT_EQ(1u, Paths.size());
  std::string Svg;
  {
    // The block closes the stream before the folder is removed, since Windows does not delete an
    // open file.
    std::ifstream In(Paths[0]);
    std::stringstream Text;
    Text << In.rdbuf();
    Svg = Text.str();
  }
  EXPECT_NE(std::string::npos, Svg.find("a &lt;b&gt; &amp; c"));
  EXPECT_NE(std::string::npos, Svg.find("ChanMakeCall"));
  EXPECT_NE(std::string::npos, Svg.find("Разговор"));
  EXPECT_EQ(std::string::npos, Svg.find("<script"));
  // The SVG namespace declaration holds an address of its own, so the search starts 40 characters
  // past "xmlns", beyond the beginning of that address.
  EXPECT_EQ(std::string::npos, Svg.find("http://", Svg.find("xmlns") + 40));
  // The distance between the begin and end iterators is the number of entries: the one diagram and
  // no side files.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(Folder),
                             std::filesystem::directory_iterator()));
  std::filesystem::remove_all(Folder);
  Module.Finalize();
}

TEST(ModuleHostTest, ALibraryThatIsNotTheModuleIsNamed) {
  try {
    tModuleHost Module(ModulePath("no_such_module"));
    // Reached when the constructor did not throw, which is itself the failure.
    FAIL() << "loaded";
  } catch (const std::exception& Error) {
    EXPECT_NE(std::string::npos, std::string(Error.what()).find("no_such_module"));
  }
}

}  // namespace
}  // namespace hostsim
