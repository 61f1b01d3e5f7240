/*
 * Turns the trace and the call results of a played scenario into a text trace, a summary table, an
 * SVG diagram per call and an HTML index of the diagrams. A trace entry names its call by an index
 * that must fit both Scenario.Calls and the list of call runs, with a negative index for the host
 * itself. ReleaseCause and ConversationSeconds feed the table and the diagrams alike, so the two
 * agree. WriteDiagrams leaves a description in each SVG, and WriteDiagramIndex later reads it back
 * from the files in the folder, so the two must keep to one form.
 */
#include "hostsim/report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "hostsim/describe.h"
#include "session/message_codes.h"

namespace hostsim {

namespace {

// Virtual milliseconds as seconds in a column nine wide, so that the lines of a trace align: 1500
// gives 1.500 behind four blanks.
std::string Seconds(int64_t Ms) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%9.3f", static_cast<double>(Ms) / 1000.0);
  return Text;
}

std::string ResultText(int32_t Result) {
  switch (Result) {
    case 0:
      return "ok";
    case 2:
      return "pending";
    default:
      return "result " + std::to_string(Result);
  }
}

// Display width of a UTF-8 text: its code points.
std::size_t Width(const std::string& Text) {
  // The bytes after the first of a UTF-8 character have the form 10xxxxxx and are not counted, so
  // a two-byte letter counts as 1. A double-width character also counts as 1.
  return static_cast<std::size_t>(
      std::count_if(Text.begin(), Text.end(), [](char C) { return (C & 0xC0) != 0x80; }));
}

// Pads by code points, which a printf width would not do, as it counts bytes. A text already wider
// than To comes back whole.
std::string Pad(const std::string& Text, std::size_t To) {
  const std::size_t Have = Width(Text);
  return Have >= To ? Text : Text + std::string(To - Have, ' ');
}

// A call that is not negative must be a valid index into Scenario.Calls; it is not checked here.
std::string CallLabel(const tScenario& Scenario, int Call) {
  if (Call < 0) return "host";
  return "#" + std::to_string(Scenario.Calls[static_cast<std::size_t>(Call)].SessionACT);
}

// Judges a timer message by the one entry after it in the whole trace, so it relies on a message's
// effects being recorded directly behind it. With tick, tick, command, the first tick is silent
// and the second is not. A tick at the very end is silent.
bool SilentTick(const std::vector<tTraceEntry>& Trace, std::size_t I) {
  if (Trace[I].Kind != tTraceEntry::tKind::Message || Trace[I].Code != msg::kTimer) return false;
  if (I + 1 == Trace.size()) return true;
  const tTraceEntry& Next = Trace[I + 1];
  return Next.Kind != tTraceEntry::tKind::Command && Next.Kind != tTraceEntry::tKind::Log;
}

std::string Escape(const std::string& Text) {
  std::string Result;
  for (char C : Text) {
    switch (C) {
      case '<':
        Result += "&lt;";
        break;
      case '>':
        Result += "&gt;";
        break;
      case '&':
        Result += "&amp;";
        break;
      case '"':
        Result += "&quot;";
        break;
      default:
        // Control characters other than the tab are dropped, line breaks among them, because XML
        // 1.0 forbids most of them; EscapeLines is there for texts that need their breaks. Without
        // the cast, the bytes of a UTF-8 character could be negative and would be dropped as well.
        if (static_cast<unsigned char>(C) >= 0x20 || C == '\t') Result += C;
    }
  }
  return Result;
}

// At most Limit code points of a UTF-8 text, with an ellipsis when cut.
std::string Cut(const std::string& Text, std::size_t Limit) {
  std::size_t Points = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    // The count rises at the first byte of a character, so the cut falls between characters and
    // not inside one. The ellipsis comes on top of the limit: "abcd" cut to 3 becomes "abc…", four
    // code points.
    if ((Text[I] & 0xC0) != 0x80 && ++Points > Limit) return Text.substr(0, I) + "…";
  }
  return Text;
}

}  // namespace

// The disconnect cause goes before the close reason, and the result is empty when the run has
// neither. The summary table and CallOutcome both take the cause from here.
std::optional<int32_t> ReleaseCause(const tCallRun& Run) {
  return Run.DisconnectCause ? Run.DisconnectCause : Run.CloseReason;
}

// A negative AnswerAt means no answer, which gives 0, as does an end before the answer. Otherwise
// the milliseconds are rounded to the nearest second: 1499 gives 1 and 1500 gives 2.
int32_t ConversationSeconds(const tCallRun& Run) {
  if (Run.AnswerAt < 0 || Run.EndAt < Run.AnswerAt) return 0;
  return static_cast<int32_t>((Run.EndAt - Run.AnswerAt + 500) / 1000);
}

std::string CommandTitle(const tTraceEntry& Entry) {
  const std::string Meaning = CommandMeaning(Entry.Code);
  return Meaning.empty() ? Entry.Name : Entry.Name + " (" + Meaning + ")";
}

void PrintTrace(std::FILE* Out, const tScenario& Scenario, const std::vector<tTraceEntry>& Trace) {
  // Runs of ticks without effect, by call: folded into one line printed at
  // the run's last tick, before anything later, so the trace's times never
  // go back.
  struct tRun {
    int Count = 0;
    int64_t From = 0, To = 0;
  };
  // Keyed by call, so that the ticks of calls running side by side fold into a line for each call
  // and not into one mixed run.
  std::map<int, tRun> Ticks;
  auto Flush = [&] {
    std::vector<std::pair<int, tRun>> Due;
    for (auto& [Call, Run] : Ticks)
      if (Run.Count > 0) Due.emplace_back(Call, Run);
    // The map yields the runs by call number, but the lines must come out by time, so they are
    // sorted by their last tick. The stable sort keeps the call order for equal times.
    std::stable_sort(Due.begin(), Due.end(),
                     [](const auto& A, const auto& B) { return A.second.To < B.second.To; });
    for (const auto& [Call, Run] : Due) {
      char Span[64] = "";
      // A single tick needs no span, as its time already starts the line.
      if (Run.Count > 1)
        std::snprintf(Span, sizeof Span, ", %.3f s to %.3f s",
                      static_cast<double>(Run.From) / 1000.0, static_cast<double>(Run.To) / 1000.0);
      std::fprintf(Out, "%s  %-4s  ..  %d timer tick%s without effect%s\n", Seconds(Run.To).c_str(),
                   CallLabel(Scenario, Call).c_str(), Run.Count, Run.Count == 1 ? "" : "s", Span);
    }
    Ticks.clear();
  };
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tTraceEntry& Entry = Trace[I];
    if (SilentTick(Trace, I)) {
      tRun& Run = Ticks[Entry.Call];
      // The first tick of a run sets its start and each later one moves its end. Ticks at 1000,
      // 2000 and 3000 ms end up as one line at 3.000 with a count of 3 and the span 1.000 s to
      // 3.000 s.
      if (Run.Count++ == 0) Run.From = Entry.Time;
      Run.To = Entry.Time;
      continue;
    }
    // Whatever call the next visible entry belongs to, the runs collected so far are older and
    // must be printed before it.
    Flush();
    const std::string Time = Seconds(Entry.Time);
    const std::string Call = CallLabel(Scenario, Entry.Call);
    switch (Entry.Kind) {
      case tTraceEntry::tKind::Message:
        std::fprintf(Out, "%s  %-4s  ->  %-22s %s\n", Time.c_str(), Call.c_str(),
                     Entry.Name.c_str(), Entry.Fields.c_str());
        break;
      case tTraceEntry::tKind::Command:
        std::fprintf(Out, "%s  %-4s  <-  %-22s %s%s[%s]\n", Time.c_str(), Call.c_str(),
                     CommandTitle(Entry).c_str(), Entry.Fields.c_str(),
                     Entry.Fields.empty() ? "" : "  ", ResultText(Entry.Result).c_str());
        break;
      case tTraceEntry::tKind::Log:
        std::fprintf(Out, "%s  %-4s  log %s\n", Time.c_str(), Call.c_str(), Entry.Fields.c_str());
        break;
      case tTraceEntry::tKind::Note:
        std::fprintf(Out, "%s  %-4s  **  %s\n", Time.c_str(), Call.c_str(), Entry.Fields.c_str());
        break;
    }
  }
  // Ticks at the end of the trace have no later entry to push them out.
  Flush();
}

void PrintLegend(std::FILE* Out) {
  std::string Meanings;
  for (const std::string& Name : CommandNames()) {
    // The code is dereferenced without a check, so each name from CommandNames must be one that
    // CommandCode knows.
    const std::string Meaning = CommandMeaning(*CommandCode(Name));
    if (!Meaning.empty()) Meanings += (Meanings.empty() ? "" : ", ") + Name + " (" + Meaning + ")";
  }
  std::string Wrapped, Line = "       ";
  for (std::size_t At = 0; At < Meanings.size();) {
    std::size_t End = Meanings.find(", ", At);
    // A piece keeps its comma and blank, so that pieces can simply be joined. The last piece has
    // none and runs to the end of the text.
    End = End == std::string::npos ? Meanings.size() : End + 2;
    const std::string Piece = Meanings.substr(At, End - At);
    // The width includes the seven blanks a line starts with, so the list keeps its indent and
    // stays within 92 columns unless a single piece is longer than that.
    if (Width(Line) + Width(Piece) > 92) {
      // The blank after the last comma is trimmed at the line's end, while the comma stays.
      Wrapped += Line.substr(0, Line.find_last_not_of(' ') + 1) + "\n";
      Line = "       ";
    }
    Line += Piece;
    At = End;
  }
  Wrapped += Line + "\n";
  std::fprintf(
      Out,
      "How to read a trace of hostsim play:\n"
      "    0.120  #1    ->  OnChanMakeCall         status=0 out_node=40\n"
      "  seconds of virtual time from the start, the call's session number (host: the host\n"
      "  itself), the mark, the message or command and its key fields (texts in quotes).\n"
      "  ->   a message the host posts to the session: from the caller's node, the out node,\n"
      "       the tariffing, the settings plug-in, a timer or the host\n"
      "  <-   a command the session sends to the host, then the host's answer:\n"
      "         [ok]        done; any answer is in the record (result 0)\n"
      "         [pending]   accepted; the answer follows as a message (result 2)\n"
      "         [result N]  not done: the host refused or failed it (result N)\n"
      "  **   what the host itself does or sees: it opens a session, seizes an out node\n"
      "       (and says why), closes a session at the horizon, finds a node still held\n"
      "  ..   timer ticks after which the session sent nothing, folded into one line at\n"
      "       the last of them\n"
      "  log  a line the session wrote to the host's log store\n"
      "  Name (meaning): what the host does on a command known only by its number:\n"
      "%s"
      "  The key fields of a command are what expect.commands and expect.absent match,\n"
      "  e.g. \"ChanDial number=85551234 aon_index=1\" (see docs/scenario-files.md).\n",
      Wrapped.c_str());
}

void PrintSummary(std::FILE* Out, const tScenario& Scenario, const std::vector<tCallRun>& Calls) {
  // The first row is the heading and fixes the number of columns. A row added below must have as
  // many cells, since Widths is sized from this one.
  std::vector<std::vector<std::string>> Rows = {{"call", "name", "nodes", "release cause", "talk s",
                                                 "billed s", "fix", "final state", "expectations"}};
  for (const tCallRun& Run : Calls) {
    const std::optional<int32_t> Cause = ReleaseCause(Run);
    std::string CauseText = "-";
    if (Cause) {
      CauseText = std::to_string(*Cause);
      const std::string Name = Q850Name(*Cause);
      if (!Name.empty()) CauseText += " " + Name;
    }
    std::string State = Run.State.empty() ? "-" : Run.State;
    // A call closed by the host is marked as such whether or not it finished; "open" is left for
    // the calls that neither finished nor were closed.
    if (Run.HostClosed)
      State += " (closed by the host)";
    else if (!Run.Finished)
      State += " (open)";
    Rows.push_back(
        {"#" + std::to_string(Run.Plan->SessionACT), Run.Plan->Name,
         std::to_string(Run.Plan->Node) + "->" +
             (Run.OutNode >= 0 ? std::to_string(Run.OutNode) : std::string("-")),
         CauseText, std::to_string(ConversationSeconds(Run)),
         Run.Billed ? std::to_string(*Run.Billed) : "-", std::to_string(Run.FixRequests), State,
         Run.Failures.empty() ? "ok" : "FAILED (" + std::to_string(Run.Failures.size()) + ")"});
  }
  // Measured in code points, like Pad, so that names outside ASCII keep the columns straight.
  std::vector<std::size_t> Widths(Rows[0].size(), 0);
  for (const auto& Row : Rows)
    for (std::size_t C = 0; C < Row.size(); ++C) Widths[C] = std::max(Widths[C], Width(Row[C]));
  std::fprintf(Out, "\nSummary of %s%s%s\n", Scenario.File.c_str(),
               Scenario.Title.empty() ? "" : ": ", Scenario.Title.c_str());
  for (std::size_t R = 0; R < Rows.size(); ++R) {
    std::string Line;
    // The last cell is not padded, so the lines carry no trailing blanks from it.
    for (std::size_t C = 0; C < Rows[R].size(); ++C)
      Line +=
          (C ? "  " : "  ") + (C + 1 == Rows[R].size() ? Rows[R][C] : Pad(Rows[R][C], Widths[C]));
    std::fprintf(Out, "%s\n", Line.c_str());
    if (R == 0) {
      std::size_t Total = 0;
      // The rule spans the columns and the gaps between them. Widths of 4 and 6 add up to 6 + 8 =
      // 14, and taking off one gap leaves 12, which is 4 + 2 + 6.
      for (std::size_t Width : Widths) Total += Width + 2;
      std::fprintf(Out, "  %s\n", std::string(Total - 2, '-').c_str());
    }
  }
  // The details follow the table, one line a failure, with the file and line to look at: the line
  // of the call's expectations, or the call's own line when that is 0.
  for (const tCallRun& Run : Calls)
    for (const std::string& Failure : Run.Failures)
      std::fprintf(Out, "  #%d %s: %s:%d: %s\n", Run.Plan->SessionACT, Run.Plan->Name.c_str(),
                   Scenario.File.c_str(),
                   Run.Plan->Expect.SourceLine ? Run.Plan->Expect.SourceLine : Run.Plan->SourceLine,
                   Failure.c_str());
}

namespace {

// Escape with the line breaks kept: for the tooltips.
std::string EscapeLines(const std::string& Text) {
  std::string Result;
  std::size_t At = 0;
  // At may equal the size, which handles an empty text and one that ends in a line break; substr
  // allows that position. The step past End then takes At beyond the size and ends the loop.
  while (At <= Text.size()) {
    const std::size_t End = std::min(Text.find('\n', At), Text.size());
    Result += Escape(Text.substr(At, End - At));
    if (End < Text.size()) Result += '\n';
    At = End + 1;
  }
  return Result;
}

// Breaks Text at blanks into at most Lines lines of at most Limit code
// points, then Tail (kept whole, on the last line or a line of its own);
// what does not fit ends in an ellipsis.
std::vector<std::string> Wrap(const std::string& Text, const std::string& Tail, std::size_t Limit,
                              std::size_t Lines) {
  std::vector<std::string> Result;
  std::string Rest = Text;
  while (!Rest.empty() && Result.size() < Lines) {
    if (Width(Rest) <= Limit) {
      Result.push_back(Rest);
      Rest.clear();
      break;
    }
    // The last blank within the limit, else a hard cut.
    std::size_t Points = 0, Cut = std::string::npos, I = 0;
    // Stops at the byte where the first character beyond the limit begins, with Cut at the last
    // blank before it. For "abc def" and a limit of 3 it stops at the blank itself, finds none
    // earlier, and the hard cut there gives "abc" and "def".
    for (; I < Rest.size(); ++I) {
      if ((Rest[I] & 0xC0) != 0x80 && ++Points > Limit) break;
      if (Rest[I] == ' ') Cut = I;
    }
    // A blank at the very start does not count as a break, since it would yield an empty line.
    if (Cut == std::string::npos || Cut == 0) Cut = I;
    Result.push_back(Rest.substr(0, Cut));
    // The blank at the break is dropped, so the next line does not begin with it.
    Rest = Rest.substr(Cut + (Cut < Rest.size() && Rest[Cut] == ' ' ? 1 : 0));
  }
  // An empty text still gives one line, so that back() below is valid.
  if (Result.empty()) Result.emplace_back();
  // Text left over after the last permitted line is put back onto that line, which makes it too
  // long on purpose: the cut below then ends it in an ellipsis.
  if (!Rest.empty()) Result.back() += " " + Rest;
  if (Tail.empty() && Width(Result.back()) <= Limit) return Result;
  // Tail gets a line of its own when the whole text fitted, Tail does not fit behind it and a line
  // is still free. Otherwise the text makes way for it.
  if (Rest.empty() && Width(Result.back()) + 1 + Width(Tail) > Limit && Result.size() < Lines) {
    Result.push_back(Tail);
    return Result;
  }
  // What the last line may hold beside Tail and a blank. With a limit of 32 and "[pending]" the
  // room is 32 - 10 = 22, so a longer line is cut to 21 code points and the ellipsis. Tail must be
  // at least two code points shorter than Limit, or this unsigned arithmetic would wrap.
  const std::size_t Room = Limit - (Tail.empty() ? 0 : Width(Tail) + 1);
  if (Width(Result.back()) > Room) Result.back() = ::hostsim::Cut(Result.back(), Room - 1);
  if (!Tail.empty()) Result.back() += (Result.back().empty() ? "" : " ") + Tail;
  return Result;
}

// Writes beside the target and renames at the end, so that a write error found here leaves an
// earlier file at Path as it was. The inner block closes the stream first, because Windows may
// refuse to rename an open file. The index passes over a leftover, as its extension is .part and
// not .svg.
void WriteWhole(const std::string& Path, const std::string& Text) {
  const std::string Temporary = Path + ".part";
  {
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    File << Text;
    if (!File) throw std::runtime_error("cannot write " + Temporary);
  }
  std::filesystem::rename(Temporary, Path);
}

std::string Number(int Value) { return std::to_string(Value); }

// Geometry of a diagram: the time column, then the lanes, the session in
// the middle of the peers it talks to most.
constexpr int kFirstLane = 170;
// Pixels from lane to lane. The lanes stand at 170, 390, 610 and so on, which puts the session,
// third in the list, at 610.
constexpr int kLaneGap = 220;
// Code points of an arrow's label line that fit between two lanes at the
// label's size, and its lines.
constexpr std::size_t kLabelPoints = 32;
constexpr std::size_t kLabelLines = 2;
// Code points of a note shown in its box; the box's tooltip has the whole text.
constexpr std::size_t kNotePoints = 150;

}  // namespace

// One line on how the call ended, used for a diagram's heading and, through its description, for
// the index. Without a cause it says whether the call finished at all. Talk that rounds to 0
// seconds is left out.
std::string CallOutcome(const tCallRun& Run) {
  std::string Text;
  const std::optional<int32_t> Cause = ReleaseCause(Run);
  if (Cause) {
    Text = "cause " + std::to_string(*Cause);
    const std::string Name = Q850Name(*Cause);
    if (!Name.empty()) Text += " " + Name;
  } else {
    Text = Run.Finished ? "no release cause" : "still open";
  }
  if (ConversationSeconds(Run) > 0)
    Text += ", talked " + std::to_string(ConversationSeconds(Run)) + " s";
  if (Run.Billed) Text += ", billed " + std::to_string(*Run.Billed) + " s";
  if (Run.HostClosed) Text += ", closed by the host";
  Text += Run.Failures.empty() ? "; expectations met"
                               : "; " + std::to_string(Run.Failures.size()) + " expectation" +
                                     (Run.Failures.size() == 1 ? "" : "s") + " FAILED";
  return Text;
}

std::vector<std::string> WriteDiagrams(const std::string& Folder, const tScenario& Scenario,
                                       const std::vector<tTraceEntry>& Trace,
                                       const std::vector<tCallRun>& Calls) {
  std::vector<std::string> Written;
  std::filesystem::create_directories(Folder);
  // The scenario file's stem and the session number make the diagram's name: basic.toml and
  // session 1 give basic-call1.svg. Playing the file again therefore replaces its diagrams.
  const std::string Stem = std::filesystem::path(Scenario.File).stem().string();
  const std::string FileName = std::filesystem::path(Scenario.File).filename().string();
  // Lanes, left to right.
  const std::vector<std::pair<std::string, std::string>> Lanes = {
      {"settings", "settings plug-in"}, {"caller", "caller"},
      {"session", "session"},           {"out", "out node"},
      {"tariff", "tariffing"},          {"host", "host"}};
  auto LaneIndex = [&](const std::string& Peer) {
    for (std::size_t I = 0; I < Lanes.size(); ++I)
      if (Lanes[I].first == Peer) return static_cast<int>(I);
    // A peer without a lane of its own is drawn at the last lane, so the host must stay last in
    // the list.
    return static_cast<int>(Lanes.size()) - 1;
  };
  auto LaneX = [&](const std::string& Peer) { return kFirstLane + LaneIndex(Peer) * kLaneGap; };
  const int SessionX = LaneX("session");
  const int WidthPx = kFirstLane + static_cast<int>(Lanes.size() - 1) * kLaneGap + 110;
  for (std::size_t CallIndex = 0; CallIndex < Calls.size(); ++CallIndex) {
    const tCallRun& Run = Calls[CallIndex];
    std::string Body;
    // The baseline of the next row. The heading and the lane names take the space above, and each
    // row drawn moves it down by its own height.
    int Y = 90;
    std::string LastState;
    for (std::size_t Index = 0; Index < Trace.size(); ++Index) {
      const tTraceEntry& Entry = Trace[Index];
      // The trace holds the entries of all calls, and the diagram picks out its own. Index still
      // counts in the whole trace, as SilentTick needs.
      if (Entry.Call != static_cast<int>(CallIndex)) continue;
      char Time[32];
      std::snprintf(Time, sizeof Time, "%.3f s", static_cast<double>(Entry.Time) / 1000.0);
      if (Entry.Name == "PublishSessionInfo") {
        // LastState is set further down only, so a call whose final state is empty gets no state
        // boxes at all.
        if (Run.State.empty() && LastState.empty()) continue;
        const std::size_t At = Entry.Fields.find("state=\"");
        if (At == std::string::npos) continue;
        // Skips the 7 characters of state=" and leaves off the closing quote, which has to be the
        // last character of Fields. For state="Talk", 12 characters long, that leaves 12 - 0 - 8 =
        // 4, the word Talk.
        const std::string State = Entry.Fields.substr(At + 7, Entry.Fields.size() - At - 8);
        // Publishing the same state again draws nothing; a box marks a change.
        if (State == LastState) continue;
        LastState = State;
        // Text cannot be measured here, so the box assumes 7 pixels a code point and 16 for the
        // margins.
        const int W = static_cast<int>(Width(State)) * 7 + 16;
        Body += "<g><title>" + EscapeLines(std::string(Time) + "\nthe session's state: " + State) +
                "</title><rect x=\"" + Number(SessionX - W / 2) + "\" y=\"" + Number(Y - 13) +
                "\" width=\"" + Number(W) +
                "\" height=\"18\" rx=\"4\" fill=\"#fff4c2\" stroke=\"#b08d00\"/>"
                "<text x=\"" +
                Number(SessionX) + "\" y=\"" + Number(Y) +
                "\" text-anchor=\"middle\" class=\"state\">" + Escape(State) + "</text></g>\n";
        Y += 24;
        continue;
      }
      // Timer events are drawn when the session acted on them.
      const bool ActingTimer = Entry.Code == msg::kTimer && !SilentTick(Trace, Index);
      // Quiet entries stay out of the diagram, except a timer event the session acted on, without
      // which the commands after it would appear to have no trigger. Log lines are left to the
      // text trace.
      if ((Entry.Quiet && !ActingTimer) || Entry.Kind == tTraceEntry::tKind::Log) continue;
      Body += "<text x=\"8\" y=\"" + Number(Y) + "\" class=\"time\">" + Time + "</text>";
      if (Entry.Kind == tTraceEntry::tKind::Note) {
        // A note is a box across the lanes, over the lifelines.
        const std::string Shown = Cut(Entry.Fields, kNotePoints);
        // Assumes 6 pixels a code point. The longest note, 150 code points and the ellipsis, takes
        // 151 * 6 + 20 = 926 pixels and, centred on the session at 610, starts at 147.
        const int W = std::min(WidthPx - kFirstLane + 40, static_cast<int>(Width(Shown)) * 6 + 20);
        const int X = std::max(kFirstLane - 40, std::min(SessionX - W / 2, WidthPx - 10 - W));
        Body += "<g><title>" + EscapeLines(std::string(Time) + "\nthe host: " + Entry.Fields) +
                "</title><rect x=\"" + Number(X) + "\" y=\"" + Number(Y - 13) + "\" width=\"" +
                Number(W) + "\" height=\"18\" rx=\"3\" class=\"notebox\"/><text x=\"" +
                Number(X + W / 2) + "\" y=\"" + Number(Y) +
                "\" text-anchor=\"middle\" class=\"note\">" + Escape(Shown) + "</text></g>\n";
        Y += 24;
        continue;
      }
      const bool ToModule = Entry.Kind == tTraceEntry::tKind::Message;
      // One end of an arrow is the session's lane: messages run from the peer to it, commands from
      // it to the peer.
      const int From = ToModule ? LaneX(Entry.Peer) : SessionX;
      const int To = ToModule ? SessionX : LaneX(Entry.Peer);
      // Success carries no mark here, unlike in the text trace, so that the short label keeps its
      // room for the fields.
      const std::string Result = ToModule            ? ""
                                 : Entry.Result == 2 ? "[pending]"
                                 : Entry.Result == 0 ? ""
                                                     : "[result " + Number(Entry.Result) + "]";
      const std::string Title = ToModule ? Entry.Name : CommandTitle(Entry);
      // The label sits in the gap between the session and the next lane
      // towards the peer, so that it never crosses a lifeline.
      const int Toward = LaneX(Entry.Peer) < SessionX ? SessionX - kLaneGap : SessionX + kLaneGap;
      // The middle of the gap next to the session, however far the arrow runs. For the host at
      // 1270 the label is centred at 720, between 610 and 830; for the caller at 390 it is centred
      // at 500.
      const int Mid = (SessionX + Toward) / 2;
      const std::vector<std::string> Label =
          Wrap(Title + (Entry.Fields.empty() ? "" : " " + Entry.Fields), Result, kLabelPoints,
               kLabelLines);
      const int Lines = std::max<int>(1, static_cast<int>(Label.size()));
      // The arrow lies below the last line of its label. One line puts it at Y + 4, two lines at Y
      // + 17, and the step to the next row grows by the same 13 pixels.
      const int ArrowY = Y + 4 + (Lines - 1) * 13;
      // The whole record, field by field.
      const std::vector<std::string> Record = ToModule ? DecodeMessage(Entry.Code, Entry.Record)
                                                       : DecodeCommand(Entry.Code, Entry.Record);
      std::string Tip =
          std::string(Time) +
          (ToModule ? "  " + Entry.Peer + " -> session\n" : "  session -> " + Entry.Peer + "\n") +
          Title + (Entry.Fields.empty() ? "" : " " + Entry.Fields) + Result;
      for (const std::string& Line : Record) Tip += "\n" + Line;
      Body += "<g class=\"arrow\"><title>" + EscapeLines(Tip) + "</title>";
      Body += "<line x1=\"" + Number(From) + "\" y1=\"" + Number(ArrowY) + "\" x2=\"" + Number(To) +
              "\" y2=\"" + Number(ArrowY) + "\" class=\"hit\"/>";
      Body += "<line x1=\"" + Number(From) + "\" y1=\"" + Number(ArrowY) + "\" x2=\"" + Number(To) +
              "\" y2=\"" + Number(ArrowY) + "\" class=\"" + (ToModule ? "msg" : "cmd") +
              "\" marker-end=\"url(#arrow)\"/>";
      for (std::size_t L = 0; L < Label.size(); ++L)
        Body += "<text x=\"" + Number(Mid) + "\" y=\"" + Number(Y + static_cast<int>(L) * 13) +
                "\" text-anchor=\"middle\" class=\"label\">" + Escape(Label[L]) + "</text>";
      Body += "</g>\n";
      Y += 26 + (Lines - 1) * 13;
    }
    // Known only once the rows are laid out, which is why the body is built before the head that
    // states the height.
    const int Height = Y + 30;
    const tCall& Plan = *Run.Plan;
    const std::string Heading = "Call #" + Number(Plan.SessionACT) + " " + Plan.Name;
    std::string Svg;
    Svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    Svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(WidthPx) + "\" height=\"" +
           Number(Height) + "\" viewBox=\"0 0 " + Number(WidthPx) + " " + Number(Height) +
           "\" font-family=\"sans-serif\">\n";
    // What the index shows of the call, one item a line.
    Svg += "<desc>" +
           EscapeLines("call: " + Heading + "\noutcome: " + CallOutcome(Run) +
                       "\nscenario: " + (Scenario.Title.empty() ? FileName : Scenario.Title) +
                       "\nfile: " + FileName + "\nfailed: " + (Run.Failures.empty() ? "0" : "1")) +
           "</desc>\n";
    Svg +=
        "<style>.time{font-size:10px;fill:#666}.label{font-size:11px}.note{font-size:11px;"
        "fill:#5b2a7a;font-style:italic}.notebox{fill:#f6effa;stroke:#c7a8d8}"
        ".state{font-size:11px;fill:#5a4500}"
        ".msg{stroke:#1f5fa8;stroke-width:1.3}.cmd{stroke:#2e7d32;stroke-width:1.3}"
        ".hit{stroke:transparent;stroke-width:12}.arrow:hover .label{fill:#b00020}"
        ".lane{stroke:#bbb;stroke-dasharray:4 3}.head{font-size:12px;font-weight:bold}"
        ".sub{font-size:11px;fill:#444}</style>\n";
    Svg +=
        "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"7\" "
        "markerHeight=\"7\" orient=\"auto-start-reverse\"><path d=\"M0,0 L10,5 L0,10 z\" "
        "fill=\"#444\"/></marker></defs>\n";
    Svg += "<text x=\"8\" y=\"20\" class=\"head\">" + Escape(Heading) +
           "</text><text x=\"8\" y=\"36\" class=\"sub\">" +
           Escape(CallOutcome(Run) + " (" + FileName + "; point at an arrow for its record)") +
           "</text>\n";
    for (const auto& [Peer, Name] : Lanes) {
      const int X = LaneX(Peer);
      std::string Head = Name;
      if (Peer == "caller") Head += " (node " + Number(Plan.Node) + ")";
      // The out node's number is shown only when the run has one; a negative OutNode means none.
      if (Peer == "out") Head += Run.OutNode >= 0 ? " (node " + Number(Run.OutNode) + ")" : "";
      if (Peer == "session") Head += " " + Number(Plan.SessionACT);
      Svg += "<text x=\"" + Number(X) + "\" y=\"62\" text-anchor=\"middle\" class=\"head\">" +
             Escape(Head) + "</text><line x1=\"" + Number(X) + "\" y1=\"70\" x2=\"" + Number(X) +
             "\" y2=\"" + Number(Height - 10) + "\" class=\"lane\"/>\n";
    }
    // SVG paints in document order, so the body comes after the lanes and its boxes cover the
    // lifelines.
    Svg += Body + "</svg>\n";
    const std::string Path =
        (std::filesystem::path(Folder) / (Stem + "-call" + Number(Plan.SessionACT) + ".svg"))
            .string();
    WriteWhole(Path, Svg);
    Written.push_back(Path);
  }
  return Written;
}

namespace {

// The item Key of a diagram's description, as WriteDiagrams wrote it.
std::string DescItem(const std::string& Svg, const std::string& Key) {
  const std::size_t Desc = Svg.find("<desc>");
  const std::size_t End = Svg.find("</desc>");
  if (Desc == std::string::npos || End == std::string::npos) return {};
  const std::string Text = Svg.substr(Desc + 6, End - Desc - 6);
  // The key must open a line. Only its first occurrence is looked at, and if that lies inside
  // another item's text the item counts as missing.
  const std::size_t At = Text.find(Key + ": ");
  if (At == std::string::npos || (At > 0 && Text[At - 1] != '\n')) return {};
  const std::size_t Stop = std::min(Text.find('\n', At), Text.size());
  // For the line "call: Call #1 A" the key, colon and blank take 6 of the 15 characters, which
  // leaves the 9 of "Call #1 A".
  return Text.substr(At + Key.size() + 2, Stop - At - Key.size() - 2);  // still escaped
}

}  // namespace

std::string WriteDiagramIndex(const std::string& Folder) {
  struct tDiagram {
    std::string Name, Svg;
  };
  std::vector<tDiagram> Diagrams;
  // Takes in whatever diagrams lie in the folder, those of earlier runs included, but does not go
  // into subfolders.
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    if (Entry.path().extension() != ".svg") continue;
    std::ifstream In(Entry.path(), std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    std::string Svg = Text.str();
    // Inline, so that the arrows' tooltips work: without the XML head.
    if (Svg.rfind("<?xml", 0) == 0) Svg = Svg.substr(Svg.find('\n') + 1);
    Diagrams.push_back({Entry.path().filename().string(), std::move(Svg)});
  }
  // The directory gives its files in no fixed order. By name, the diagrams of one scenario stand
  // together, which the grouping below relies on. The names compare as text, so call10 comes
  // before call2.
  std::sort(Diagrams.begin(), Diagrams.end(),
            [](const tDiagram& A, const tDiagram& B) { return A.Name < B.Name; });
  std::string Html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Call diagrams</title>"
      "<style>body{font-family:sans-serif;margin:1em 2em}svg{border:1px solid #ccc;"
      "margin-bottom:2em;display:block;max-width:100%;height:auto}.failed{color:#b00020;font-"
      "weight:bold}"
      "li{margin:.2em 0}.file{color:#777;font-size:90%}</style>"
      "</head><body>\n<h1>Call diagrams</h1>\n<p>Point at an arrow in a diagram to see its "
      "whole record.</p>\n";
  std::string Group;
  for (std::size_t I = 0; I < Diagrams.size(); ++I) {
    const tDiagram& D = Diagrams[I];
    const std::string Scenario = DescItem(D.Svg, "scenario");
    const std::string File = DescItem(D.Svg, "file");
    // Compares with the group before it only. The test for the first diagram opens a list even
    // when its scenario and file are both empty, as for an SVG without a description.
    if (I == 0 || Scenario + File != Group) {
      // Items from the description are escaped already and go in as they are, while the file name
      // that stands in for a missing one still needs Escape.
      Html += std::string(I ? "</ul>\n" : "") + "<h2>" +
              (Scenario.empty() ? Escape(D.Name) : Scenario) + " <span class=\"file\">" + File +
              "</span></h2>\n<ul>\n";
      Group = Scenario + File;
    }
    const std::string Call = DescItem(D.Svg, "call");
    // The link's target is the diagram's file name, which must match the id given to its heading
    // in the loop below.
    Html += "<li><a href=\"#" + Escape(D.Name) + "\">" + (Call.empty() ? Escape(D.Name) : Call) +
            "</a>: <span" + (DescItem(D.Svg, "failed") == "1" ? " class=\"failed\"" : "") + ">" +
            DescItem(D.Svg, "outcome") + "</span></li>\n";
  }
  // Closes the last group's list; the earlier ones are closed by the heading after them.
  if (!Diagrams.empty()) Html += "</ul>\n";
  for (const tDiagram& D : Diagrams) {
    const std::string Call = DescItem(D.Svg, "call");
    Html += "<h3 id=\"" + Escape(D.Name) + "\">" + (Call.empty() ? Escape(D.Name) : Call) +
            "</h3>\n" + D.Svg;
  }
  Html += "</body></html>\n";
  const std::string Path = (std::filesystem::path(Folder) / "index.html").string();
  WriteWhole(Path, Html);
  return Path;
}

}  // namespace hostsim
