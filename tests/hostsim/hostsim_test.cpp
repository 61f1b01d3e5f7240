// The host simulator's own parts: the scenario file reader with its error
// positions, the code-page conversion, the expectation checks of a play
// through the real module, the out node the host picks, the trace, the
// diagram files, and the scenario files' documentation against the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "hostsim/cli.h"
#include "hostsim/module_host.h"
#include "hostsim/report.h"
#include "hostsim/scenario_file.h"
#include "hostsim/sim_host.h"
#include "hostsim/text_codec.h"

namespace hostsim {
namespace {

// Hands back the message of the error that reading Text raises. A text that reads without error
// gives "no error", which starts with no "s.toml:" position, so a case that is wrongly accepted
// fails its comparison. Exceptions of another type pass through and fail the test.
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
      // Commands of the expectations: names and fields the trace shows.
      {"[[call]]\n[call.expect]\ncommands = [\"ChanDial\",\n  \"ChanDail number=1\"]\n",
       "s.toml:4: \"commands\" names no command of the host: \"ChanDail\"; the commands are "
       "NotifyClosed, WriteLog"},
      {"[[call]]\n[call.expect]\nabsent = [\"ChanDial pin=7391\"]\n",
       "s.toml:3: the trace shows no field \"pin\" of ChanDial (it shows node, number, "
       "aon_index, category)"},
      {"[[call]]\n[call.expect]\ncommands = [\"NotifyClosed node=1\"]\n",
       "s.toml:3: the trace shows no field \"node\" of NotifyClosed (it shows none)"},
      {"[[call]]\n[call.expect]\ncommands = [\"ChanDial number\"]\n",
       "s.toml:3: \"number\" in \"ChanDial number\" is not key=value"},
      {"[[call]]\n[call.expect]\ncommands = [\"ChanMakeCall root=\\\"City\"]\n",
       "s.toml:3: the value of \"root\" in \"ChanMakeCall root=\"City\" lacks its closing quote"},
      {"[[call]]\n[call.expect]\ncommands = [\" \"]\n",
       "s.toml:3: \"commands\" holds an empty command"},
  };
  // rfind with position 0 can match only at the very start, so the result is 0 when the message
  // begins with Expected and npos otherwise. The cases may therefore give just the opening part of
  // a long message.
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
  // Seconds in the file become whole milliseconds: 2.5 is kept as 2500. The -1 makes a missing
  // answer fail the comparison instead of being read from an empty optional.
  EXPECT_EQ(2500, Call.Answer.value_or(-1));
  EXPECT_EQ("\xC3\xEE\xF0\xEE\xE4", Call.Root);  // code page 1251
  ASSERT_EQ(2u, Call.Digits.size());
  EXPECT_EQ(1500, Call.Digits[1].first);
  // The call's tariff is laid over the scenario's key by key: granted = 30 comes from [tariff],
  // fix_period = 10 from the call itself.
  EXPECT_EQ(30, Call.Tariff.at("create_service").Granted);
  EXPECT_EQ(10, Call.Tariff.at("create_service").FixPeriod);
  // The scenario's own entry keeps a fix period of 60, which the file never sets, so an override
  // in one call must not reach the settings that calls share.
  EXPECT_EQ(60, Scenario.Tariff.at("create_service").FixPeriod);
  EXPECT_TRUE(Scenario.Params.at(8).IsText);
  EXPECT_EQ(20, Scenario.Params.at(13).Integer);
  // Whole days are counted from 30 December 1899 and the time is the fraction: 3:04:05 is 11045 of
  // 86400 seconds, about 0.128. The tolerance of 0.001 day is some 86 seconds.
  EXPECT_NEAR(46389.128, Scenario.StartDateTime, 0.001);
}

TEST(ScenarioFileTest, CommandPatternsKeepTheirFieldsAndQuotedValues) {
  // The second pattern is a TOML literal string in single quotes, so its double quotes need no
  // escaping. It also has two spaces between its fields, which must not yield an empty field.
  const tScenario Scenario = ReadScenarioText(R"([[call]]
[call.expect]
commands = ["TarAuthorize pin=7391", 'ChanMakeCall root="City centre"  number=85551234']
)",
                                              "s.toml");
  const auto& Commands = Scenario.Calls[0].Expect.Commands;
  ASSERT_EQ(2u, Commands.size());
  EXPECT_EQ("TarAuthorize", Commands[0].Name);
  using tPairs = std::vector<std::pair<std::string, std::string>>;
  // The extra parentheses keep the commas inside the braces from being taken as separators of the
  // macro's arguments.
  EXPECT_EQ((tPairs{{"pin", "7391"}}), Commands[0].Fields);
  EXPECT_EQ((tPairs{{"root", "City centre"}, {"number", "85551234"}}), Commands[1].Fields);
  EXPECT_FALSE(Scenario.Calls[0].OutNode.has_value());
}

TEST(TextCodecTest, ConvertsBetweenCodePage1251AndUtf8) {
  EXPECT_EQ("Разговор", Cp1251ToUtf8("\xD0\xE0\xE7\xE3\xEE\xE2\xEE\xF0"));
  // The literal is split because a hexadecimal escape takes every hex digit that follows: written
  // in one piece, the 5 would become part of the escape.
  EXPECT_EQ(
      "\xB9"
      "5",
      Utf8ToCp1251("№5").value_or(""));
  // Two different refusals: the first text is valid UTF-8 whose character has no place in the code
  // page, the second is not UTF-8 at all. Both give an empty result rather than a substitute
  // character.
  EXPECT_FALSE(Utf8ToCp1251("中").has_value());
  EXPECT_FALSE(Utf8ToCp1251("\xFF").has_value());
}

// Calls played with this setup come in on nodes 1 to 9 with four-digit numbers to fit the mask,
// and leave on nodes 40 to 49.
const char* kSetup =
    "[Common]\nIncoming=1\nOutgoing=1\n[Incoming_1]\nNodes=1-9\nMasksCount=1\nMasks_1=xxxx\n"
    "[Outgoing_1]\nNodes=40-49\n";

// The settings come first and Call follows, so Call has to open with a table header such as
// [[call]] or [tariff]. A bare key at its start would fall into [settings.sets]. Text that needs a
// top-level key goes through Play, which puts the calls first.
tScenario ScenarioWith(const std::string& Call) {
  return ReadScenarioText(
      "[settings.sets]\nTransitDef = { text = \"\"\"" + std::string(kSetup) + "\"\"\" }\n" + Call,
      "s.toml");
}

TEST(PlayTest, ExpectationsThatDoNotHoldAreEachReported) {
  tModuleHost Module(ModulePath("transit_scenario"));
  Module.Initialize();
  // Four expectations are wrong on purpose, while the billed and conversation seconds, ChanDial
  // and closed hold and must add nothing to the failures. Commands are matched in the order
  // listed: ChanMakeCall fails because none follows the matched ChanDial.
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
  const std::vector<std::string> Expected = {
      "release cause 16, expected 17", "command ChanMakeCall not sent after the ones before it",
      "command TarStartService was sent", "no log line contains \"no such line\""};
  EXPECT_EQ(Expected, Failures);
  Module.Finalize();
}

TEST(PlayTest, TenMinutesOfConversationPlayInVirtualTime) {
  tModuleHost Module(ModulePath("transit_scenario"));
  Module.Initialize();
  // Ten requests fit into 600 seconds: the first comes near the start, nine more gaps of slightly
  // over 60 seconds end after about 540, and a tenth gap would end past the hangup.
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
  // The calls overlap but reach their answer, busy and hangup moments at different times, so their
  // events interleave in the trace.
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
      // The inner block ends the host before the module is finalised, and the trace is turned into
      // text while the host that holds it still exists.
      tSimHost Host(Module, Scenario);
      Host.Run();
      for (const tTraceEntry& Entry : Host.Trace())
        Text += std::to_string(Entry.Time) + " " + std::to_string(Entry.Call) + " " + Entry.Name +
                " " + Entry.Fields + "\n";
    }
    Module.Finalize();
    return Text;
  };
  const std::string First = Play();
  // Two traces could agree because little happened in either; this makes sure the play got as far
  // as the busy call.
  EXPECT_NE(std::string::npos, First.find("OnChanBusy"));
  const std::string Second = Play();
  // On a difference, show the first line where the plays part.
  std::size_t At = 0;
  while (At < First.size() && At < Second.size() && First[At] == Second[At]) ++At;
  const std::size_t Line =
      First.rfind('\n', At) == std::string::npos ? 0 : First.rfind('\n', At) + 1;
  // Comparing with == inside EXPECT_TRUE keeps both whole traces out of the failure output, which
  // then shows just the line where they part.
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
  // The folder has a fixed name, so files left by an aborted run are removed first; they would
  // upset the count of files below.
  std::filesystem::remove_all(Folder);
  const auto Paths = WriteDiagrams(Folder, Scenario, Host.Trace(), Host.Calls());
  ASSERT_EQ(1u, Paths.size());
  std::string Svg;
  {
    // The block closes the file before the folder is removed, since some platforms refuse to
    // delete an open file.
    std::ifstream In(Paths[0]);
    std::stringstream Text;
    Text << In.rdbuf();
    Svg = Text.str();
  }
  EXPECT_NE(std::string::npos, Svg.find("a &lt;b&gt; &amp; c"));
  EXPECT_NE(std::string::npos, Svg.find("ChanMakeCall"));
  EXPECT_NE(std::string::npos, Svg.find("Разговор"));
  EXPECT_EQ(std::string::npos, Svg.find("<script"));
  // The namespace declaration itself holds an http address, so the search starts 40 characters
  // after "xmlns", past its end. An address found beyond that would mean the diagram refers to
  // something outside itself.
  EXPECT_EQ(std::string::npos, Svg.find("http://", Svg.find("xmlns") + 40));
  // One call gives one file, with no style sheet or script written beside it.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(Folder),
                             std::filesystem::directory_iterator()));
  std::filesystem::remove_all(Folder);
  Module.Finalize();
}

// A play of Calls (TOML) with Setup as the set TransitDef, on the module
// initialised anew.
struct tPlayed {
  std::vector<tTraceEntry> Trace;
  std::vector<tCallRun> Calls;
  tScenario Scenario;
};

// Calls stands before the settings so that it may begin with a top-level key such as title, which
// TOML accepts only ahead of the first table. Setup sits in a multi-line basic string, so a
// backslash in it would be read as an escape.
tPlayed Play(const std::string& Setup, const std::string& Calls) {
  tPlayed Result;
  Result.Scenario = ReadScenarioText(
      Calls + "\n[settings.sets]\nTransitDef = { text = \"\"\"" + Setup + "\"\"\" }\n", "s.toml");
  tModuleHost Module(ModulePath("transit_scenario"));
  Module.Initialize();
  {
    tSimHost Host(Module, Result.Scenario);
    Host.Run();
    Result.Trace = Host.Trace();
    Result.Calls = Host.Calls();
  }
  Module.Finalize();
  // The runs were copied out of a host that is now gone, so each Plan is pointed at the call of
  // the same index in Result's own scenario. The address difference gives that index. Copying a
  // tPlayed would leave the copy's plans pointing into the one it was copied from.
  for (tCallRun& Run : Result.Calls) Run.Plan = &Result.Scenario.Calls[&Run - &Result.Calls[0]];
  return Result;
}

// Returns the first seizure note of the call, Call being its index from 0. The fallback text
// contains none of the reasons the tests look for, so a call that never got a node fails there and
// shows why.
std::string SeizeNote(const tPlayed& Played, int Call) {
  for (const tTraceEntry& Entry : Played.Trace)
    if (Entry.Call == Call && Entry.Kind == tTraceEntry::tKind::Note &&
        Entry.Fields.rfind("the host seizes out node", 0) == 0)
      return Entry.Fields;
  return "no seizure";
}

// Without out_node the host seizes a node of an outgoing group that lets
// the call's incoming group leave, as the module's setup manager reads the
// text, and one no other call holds.
TEST(PlayTest, TheDefaultOutNodeComesFromTheSetup) {
  // Nodes 1 to 4 belong to City and 5 to 9 to Long, so a call's node decides its incoming group
  // and with it which numbered mask of an outgoing group applies: a call on node 5 is judged by
  // Masks_2.
  const std::string Head =
      "[Common]\nIncoming=2\nOutgoing=2\n[Incoming_1]\nName=City\nNodes=1-4\n"
      "MasksCount=1\nMasks_1=xxxx\n[Incoming_2]\nName=Long\nNodes=5-9\n"
      "MasksCount=1\nMasks_1=xxxx\n";
  const std::string Talk = "answer = 1.0\ntalk = 3.0\n";
  // In the second case nodes 45 to 49 lie in both ranges but stay with the first group, so the
  // second group's first own node is 50. In the fourth, the third call starts at 10 seconds, after
  // the first has ended at about 4, and gets node 40 again. A group without masks counts as having
  // "[1](1-)".
  const struct {
    const char* What;
    std::string Outgoing, Calls;
    // One entry for each call in the order of the file; Why below runs in step with it.
    std::vector<int32_t> OutNodes;
    std::vector<std::string> Why;
  } Cases[] = {
      {"the first node of the first group that serves the incoming group",
       "[Outgoing_1]\nName=Trunk\nNodes=40-49\n[Outgoing_2]\nNodes=60-69\n",
       "[[call]]\nnode = 1\nnumber = \"1234\"\n" + Talk,
       {40},
       {"the host seizes out node 40: the first free node of [Outgoing_1] \"Trunk\" "
        "(Nodes=40-49), whose dial mask 1 \"[1](1-)\" lets calls of [Incoming_1] \"City\" "
        "leave"}},
      {"a DISABLED mask passes the group by; nodes an earlier group claims are its own",
       "[Outgoing_1]\nNodes=40-49\nMasksCount=1\nMasks_1=DISABLED\n[Outgoing_2]\nName=Other\n"
       "Nodes=45-59\n",
       "[[call]]\nnode = 2\nnumber = \"1234\"\n" + Talk,
       {50},
       {"the host seizes out node 50: the first free node of [Outgoing_2] \"Other\""}},
      {"the incoming group's own mask counts",
       "[Outgoing_1]\nNodes=40-49\nMasksCount=2\nMasks_1=[1](1-)\nMasks_2=DISABLED\n"
       "[Outgoing_2]\nNodes=60-69\n",
       "[[call]]\nnode = 5\nnumber = \"1234\"\n" + Talk,
       {60},
       {"whose dial mask 2 \"[1](1-)\" lets calls of [Incoming_2] \"Long\" leave"}},
      {"calls at the same time get different nodes",
       "[Outgoing_1]\nNodes=40-49\n",
       "[[call]]\nnode = 1\nnumber = \"1234\"\n" + Talk +
           "[[call]]\nnode = 2\nnumber = \"1235\"\n" + Talk +
           "[[call]]\nnode = 3\nnumber = \"1236\"\nat = 10.0\n" + Talk,
       {40, 41, 40},
       {"out node 40", "out node 41", "out node 40"}},
      {"no group lets the call leave: the first node of the first group, and the module "
       "refuses the route",
       "[Outgoing_1]\nName=Closed\nNodes=40-49\nMasksCount=1\nMasks_1=DISABLED\n"
       "[Outgoing_2]\nNodes=60-69\nMasksCount=1\nMasks_1=DISABLED\n",
       "[[call]]\nnode = 1\nnumber = \"1234\"\n[call.expect]\nrelease_cause = 3\n",
       {40},
       {"the host seizes out node 40: no outgoing group lets calls of [Incoming_1] \"City\" "
        "leave on a free node; the first node of [Outgoing_1] \"Closed\" (Nodes=40-49)"}},
      {"out_node in the file wins",
       "[Outgoing_1]\nNodes=40-49\n",
       "[[call]]\nnode = 1\nnumber = \"1234\"\nout_node = 77\n" + Talk,
       {77},
       {"the host seizes out node 77: out_node of the call in the scenario file"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const tPlayed Played = Play(Head + Case.Outgoing, Case.Calls);
    // The loop indexes OutNodes and Why by call, so a differing count has to stop the test here.
    ASSERT_EQ(Case.OutNodes.size(), Played.Calls.size());
    for (std::size_t I = 0; I < Played.Calls.size(); ++I) {
      EXPECT_EQ(Case.OutNodes[I], Played.Calls[I].OutNode);
      // A reason may be any part of the note, which lets a case quote just the words it is about.
      EXPECT_NE(std::string::npos, SeizeNote(Played, static_cast<int>(I)).find(Case.Why[I]))
          << SeizeNote(Played, static_cast<int>(I));
      // Failures[0] is evaluated only when the check fails, that is when the list has an element.
      EXPECT_TRUE(Played.Calls[I].Failures.empty()) << Played.Calls[I].Failures[0];
    }
  }
}

// Commands are matched on the fields the trace prints; an unmet one says
// what was sent under its name.
TEST(PlayTest, ExpectedCommandsAreMatchedOnTheirFields) {
  // The outgoing mask "[1]8(1-)" puts an 8 before the number, so 5551234 is dialled as 85551234.
  // Author_param is the pin that TarAuthorize carries.
  const std::string Setup =
      "[Common]\nIncoming=1\nOutgoing=1\n[Incoming_1]\nNodes=1-9\nMasksCount=1\nMasks_1=xxxxxxx\n"
      "Author_type=1\nAuthor_param=7391\n[Outgoing_1]\nNodes=40-49\nMasksCount=1\nMasks_1=[1]8(1-)"
      "\n";
  // A pattern compares just the fields it names. The first two commands are met, and the third
  // differs in aon_index alone. Among the absent ones, pin=7392 differs from the pin sent and so
  // passes, while node=40 matches the ChanDial that was sent and is reported.
  const tPlayed Played = Play(Setup, R"([[call]]
node = 8
answer = 1.0
talk = 2.0
[call.redirect]
variables = { "InCall.Node" = "8", "InCall.NumberIn" = "5551234", "InCall.AONIndex" = "1" }
[call.expect]
commands = ["TarAuthorize pin=7391", "ChanDial number=85551234 aon_index=1",
            "ChanDial number=85551234 aon_index=2"]
absent = ["TarAuthorize pin=7392", "ChanDial node=40"]
)");
  const std::vector<std::string> Expected = {
      "command ChanDial number=85551234 aon_index=2 not sent after the ones before it",
      "command ChanDial node=40 was sent"};
  EXPECT_EQ(Expected, Played.Calls[0].Failures);
  // ChanMakeCall carries the incoming number 5551234; the leading 8 appears only in ChanDial. The
  // pattern is therefore unmet, and the message lists the command as it was sent.
  const tPlayed Unmet = Play(Setup, R"([[call]]
node = 8
[call.redirect]
variables = { "InCall.Node" = "8", "InCall.NumberIn" = "5551234", "InCall.AONIndex" = "1" }
[call.expect]
commands = ["ChanMakeCall number=85551234"]
)");
  EXPECT_EQ(std::vector<std::string>{"command ChanMakeCall number=85551234 not sent (sent: "
                                     "ChanMakeCall call_node=8 number=\"5551234\" aon_index=1 "
                                     "category=-1 root=\"\")"},
            Unmet.Calls[0].Failures);
}

// Runs a printing function on a temporary file and returns what it wrote. The rewind is needed
// between writing and reading on one stream; closing the file also deletes it.
std::string Printed(const std::function<void(std::FILE*)>& Print) {
  std::FILE* File = std::tmpfile();
  Print(File);
  std::rewind(File);
  std::string Text;
  char Buffer[4096];
  for (std::size_t Count; (Count = std::fread(Buffer, 1, sizeof Buffer, File)) > 0;)
    Text.append(Buffer, Count);
  std::fclose(File);
  return Text;
}

// Folded timer ticks of several calls that run at once never carry a time
// earlier than a line above them.
TEST(ReportTest, TheTraceNeverGoesBackInTime) {
  const tPlayed Played = Play(kSetup, R"([[call]]
node = 1
number = "1234"
answer = 1.0
talk = 20.0
[[call]]
node = 2
number = "1235"
at = 0.3
answer = 5.0
talk = 7.0
hangup = "callee"
[[call]]
node = 3
number = "1236"
at = 2.5
ring = 1.0
)");
  const std::string Text =
      Printed([&](std::FILE* File) { PrintTrace(File, Played.Scenario, Played.Trace); });
  std::istringstream Lines(Text);
  // Starts below zero so that a first line at time 0 passes.
  double Last = -1;
  int Folds = 0;
  for (std::string Line; std::getline(Lines, Line);) {
    // stod reads the number at the start of the line and ignores the rest. A line that does not
    // begin with a time would throw and fail the test.
    const double Time = std::stod(Line);
    EXPECT_GE(Time, Last) << Line;
    Last = Time;
    if (Line.find("  ..  ") != std::string::npos) ++Folds;
  }
  // Without folded lines the order check above would not touch the case it is meant for.
  EXPECT_GT(Folds, 3);
  EXPECT_NE(std::string::npos, Text.find("<-  ChanCmd0B (ring-back on) node=1 second_node=40"));
}

// Binary mode keeps line ends as they are stored, which matters where two files are compared
// exactly. A file that cannot be opened gives an empty text, not an error, so callers have to
// notice that themselves.
std::string FileText(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// Code points of a UTF-8 text, unescaped from XML first.
std::size_t Points(std::string Text) {
  // Each entity shrinks to one character, as a viewer shows it; otherwise "&lt;" would count as
  // four and the label would seem too wide.
  for (const char* Entity : {"&lt;", "&gt;", "&amp;", "&quot;"})
    for (std::size_t At; (At = Text.find(Entity)) != std::string::npos;)
      Text.replace(At, std::strlen(Entity), "x");
  // UTF-8 continuation bytes have the top bits 10 and are skipped, so a two-byte Cyrillic letter
  // counts once.
  return static_cast<std::size_t>(
      std::count_if(Text.begin(), Text.end(), [](char C) { return (C & 0xC0) != 0x80; }));
}

// Every arrow carries its whole record in its tooltip, no label reaches a
// lifeline, and the index names the calls and their outcomes.
TEST(ReportTest, ArrowsCarryTheirRecordsAndLabelsStayBetweenLifelines) {
  const tPlayed Played = Play(kSetup, R"(title = "Tooltips"
[[call]]
name = "a <long> call"
node = 4
number = "1234"
aon = "4951112233"
ring = 0.5
answer = 1.0
talk = 2.0
)");
  const std::string Folder =
      (std::filesystem::temp_directory_path() / "hostsim_test_tips").string();
  std::filesystem::remove_all(Folder);
  const auto Paths = WriteDiagrams(Folder, Played.Scenario, Played.Trace, Played.Calls);
  const std::string Svg = FileText(Paths.at(0));
  std::vector<int> Lanes;
  // The lifelines are vertical, so the x of one end places the whole line.
  const std::regex Lane("<line x1=\"(\\d+)\" y1=\"\\d+\" x2=\"\\d+\" y2=\"\\d+\" class=\"lane\"");
  for (std::sregex_iterator It(Svg.begin(), Svg.end(), Lane), End; It != End; ++It)
    Lanes.push_back(std::stoi((*It)[1]));
  ASSERT_EQ(6u, Lanes.size());
  // A label line of 11-pixel sans-serif text is narrower than 6.5 pixels a
  // code point.
  const std::regex Label(
      "<text x=\"(\\d+)\" y=\"\\d+\" text-anchor=\"middle\" class=\"label\">([^<]*)<");
  int Labels = 0;
  for (std::sregex_iterator It(Svg.begin(), Svg.end(), Label), End; It != End; ++It, ++Labels) {
    const int X = std::stoi((*It)[1]);
    // The label is centred on X, so half its width must fit on either side: ten code points take
    // at most 65 pixels, and no lifeline may lie within 32.5 of the centre.
    const double Half = static_cast<double>(Points((*It)[2])) * 6.5 / 2;
    for (int LaneX : Lanes) EXPECT_GT(std::abs(X - LaneX), Half) << (*It)[2];
  }
  // A pattern that no longer fits the markup would find no labels and check nothing; the minimum
  // count catches that, as the one for arrows does below.
  EXPECT_GT(Labels, 30);
  // Each arrow's group: its tooltip, then the arrow.
  const std::regex Arrow("<g class=\"arrow\"><title>([^<]*)</title>(.*?)</g>");
  int Arrows = 0;
  bool SawSeizure = false, SawDial = false;
  for (std::sregex_iterator It(Svg.begin(), Svg.end(), Arrow), End; It != End; ++It, ++Arrows) {
    const std::string Tip = (*It)[1];
    // The host's answer is never cut from the label.
    if (Tip.find(" [pending]\n") != std::string::npos) {
      EXPECT_NE(std::string::npos, std::string((*It)[2]).find("[pending]</text>")) << Tip;
    }
    EXPECT_TRUE(Tip.find(", record of ") != std::string::npos ||
                Tip.find(", no record") != std::string::npos)
        << Tip;
    // The host's choice of node must be readable here: out_node = 40 is the first node of the only
    // outgoing group in kSetup.
    if (Tip.find("OnChanMakeCall 0x1003000D") != std::string::npos) {
      SawSeizure = true;
      EXPECT_NE(std::string::npos,
                Tip.find("\n@12 status = 0\n@16 error = 0x0\n@20 out_node = 40\n"))
          << Tip;
    }
    // The leading newline requires the command to begin a line of the tooltip, so a mention of it
    // elsewhere does not count.
    if (Tip.find("\nChanDial 0x2003000A") != std::string::npos) {
      SawDial = true;
      EXPECT_NE(std::string::npos,
                Tip.find("record of 85 bytes\n@4 node = 40\n@8 aon_index = -1\n@12 category = -1\n"
                         "@16 number = &quot;1234&quot;"))
          << Tip;
    }
  }
  // The detailed checks run only when their tooltip turns up, so both must have been seen.
  EXPECT_TRUE(SawSeizure && SawDial);
  EXPECT_GT(Arrows, 20);
  const std::string Index = FileText(WriteDiagramIndex(Folder));
  EXPECT_NE(std::string::npos,
            Index.find(">Call #1 a &lt;long&gt; call</a>: <span>cause 16 normal call clearing, "
                       "talked 2 s, billed 2 s; expectations met</span>"));
  EXPECT_NE(std::string::npos, Index.find("<h2>Tooltips <span class=\"file\">s.toml</span>"));
  // The diagrams stand in the index page itself, arrows and tooltips included, and are not linked
  // as images.
  EXPECT_EQ(std::string::npos, Index.find("<img"));
  EXPECT_NE(std::string::npos, Index.find("<g class=\"arrow\"><title>"));
  std::filesystem::remove_all(Folder);
}

// The scenario files' documentation names every key the reader takes and
// every field a command can be matched on, its example is the example file,
// and its legend is the one play prints.
TEST(DocsTest, TheScenarioFileDocumentationFollowsTheReader) {
  const std::string Docs = FileText(TS_SOURCE_DIR "/docs/scenario-files.md");
  // FileText gives an empty text for a missing file; stopping here avoids a failure for every key.
  ASSERT_FALSE(Docs.empty());
  for (const tScenarioKeys& Set : ScenarioFileKeys())
    for (const std::string& Key : Set.Keys)
      EXPECT_NE(std::string::npos, Docs.find("`" + Key + "`")) << Key << " of " << Set.Where;
  for (const std::string& Name : CommandNames()) {
    const std::vector<std::string> Keys = CommandKeys(*CommandCode(Name));
    // A command without fields, such as NotifyClosed, offers nothing to match on and needs no row.
    if (Keys.empty()) continue;
    std::string Row;
    std::istringstream Lines(Docs);
    // Takes the table row that names the command in its first cell: the name must come before the
    // first " | " after the opening bar. An absent name gives npos, which is never smaller, so
    // such lines are passed over. If no row fits, Row stays empty and every key of the command
    // fails.
    for (std::string Line; std::getline(Lines, Line);)
      if (Line.rfind("| ", 0) == 0 && Line.find("`" + Name + "`") < Line.find(" | ", 2)) Row = Line;
    for (const std::string& Key : Keys)
      EXPECT_NE(std::string::npos, Row.find("`" + Key + "`")) << Name << " " << Key;
  }
  const std::size_t Example = Docs.find("```toml\n");
  ASSERT_NE(std::string::npos, Example);
  // The 8 is the length of the opening fence with its newline. The text up to the closing fence
  // must equal the example file byte for byte, so editing either one means editing both.
  EXPECT_EQ(FileText(TS_SOURCE_DIR "/examples/first_call.toml"),
            Docs.substr(Example + 8, Docs.find("```\n", Example + 8) - Example - 8));
  std::string Legend;
  std::istringstream Lines(Printed(PrintLegend));
  // Each line is indented by four spaces, the form of a Markdown code block, and the legend must
  // appear in one unbroken piece.
  for (std::string Line; std::getline(Lines, Line);) Legend += "    " + Line + "\n";
  EXPECT_NE(std::string::npos, Docs.find(Legend)) << Legend;
}

TEST(ModuleHostTest, ALibraryThatIsNotTheModuleIsNamed) {
  try {
    tModuleHost Module(ModulePath("no_such_module"));
    // FAIL records the failure and returns from the test rather than throwing, so the handler
    // below does not take it for the expected error.
    FAIL() << "loaded";
  } catch (const std::exception& Error) {
    EXPECT_NE(std::string::npos, std::string(Error.what()).find("no_such_module"));
  }
}

}  // namespace
}  // namespace hostsim
