#include "hostsim/report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "hostsim/describe.h"
#include "session/message_codes.h"

namespace hostsim {

namespace {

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
  return static_cast<std::size_t>(
      std::count_if(Text.begin(), Text.end(), [](char C) { return (C & 0xC0) != 0x80; }));
}

std::string Pad(const std::string& Text, std::size_t To) {
  const std::size_t Have = Width(Text);
  return Have >= To ? Text : Text + std::string(To - Have, ' ');
}

std::string CallLabel(const tScenario& Scenario, int Call) {
  if (Call < 0) return "host";
  return "#" + std::to_string(Scenario.Calls[static_cast<std::size_t>(Call)].SessionACT);
}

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
        if (static_cast<unsigned char>(C) >= 0x20 || C == '\t') Result += C;
    }
  }
  return Result;
}

// At most Limit code points of a UTF-8 text, with an ellipsis when cut.
std::string Cut(const std::string& Text, std::size_t Limit) {
  std::size_t Points = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if ((Text[I] & 0xC0) != 0x80 && ++Points > Limit) return Text.substr(0, I) + "…";
  }
  return Text;
}

}  // namespace

std::optional<int32_t> ReleaseCause(const tCallRun& Run) {
  return Run.DisconnectCause ? Run.DisconnectCause : Run.CloseReason;
}

int32_t ConversationSeconds(const tCallRun& Run) {
  if (Run.AnswerAt < 0 || Run.EndAt < Run.AnswerAt) return 0;
  return static_cast<int32_t>((Run.EndAt - Run.AnswerAt + 500) / 1000);
}

void PrintTrace(std::FILE* Out, const tScenario& Scenario, const std::vector<tTraceEntry>& Trace) {
  std::map<int, int> Ticks;  // folded ticks by call
  std::map<int, int64_t> TickFrom;
  auto Flush = [&](int Call) {
    auto Found = Ticks.find(Call);
    if (Found == Ticks.end() || Found->second == 0) return;
    std::fprintf(Out, "%s  %-4s  ..  %d timer tick%s without effect\n",
                 Seconds(TickFrom[Call]).c_str(), CallLabel(Scenario, Call).c_str(), Found->second,
                 Found->second == 1 ? "" : "s");
    Found->second = 0;
  };
  for (std::size_t I = 0; I < Trace.size(); ++I) {
    const tTraceEntry& Entry = Trace[I];
    if (SilentTick(Trace, I)) {
      if (Ticks[Entry.Call]++ == 0) TickFrom[Entry.Call] = Entry.Time;
      continue;
    }
    Flush(Entry.Call);
    const std::string Time = Seconds(Entry.Time);
    const std::string Call = CallLabel(Scenario, Entry.Call);
    switch (Entry.Kind) {
      case tTraceEntry::tKind::Message:
        std::fprintf(Out, "%s  %-4s  ->  %-22s %s\n", Time.c_str(), Call.c_str(),
                     Entry.Name.c_str(), Entry.Fields.c_str());
        break;
      case tTraceEntry::tKind::Command:
        std::fprintf(Out, "%s  %-4s  <-  %-22s %s%s[%s]\n", Time.c_str(), Call.c_str(),
                     Entry.Name.c_str(), Entry.Fields.c_str(), Entry.Fields.empty() ? "" : "  ",
                     ResultText(Entry.Result).c_str());
        break;
      case tTraceEntry::tKind::Log:
        std::fprintf(Out, "%s  %-4s      log %s\n", Time.c_str(), Call.c_str(),
                     Entry.Fields.c_str());
        break;
      case tTraceEntry::tKind::Note:
        std::fprintf(Out, "%s  %-4s  **  %s\n", Time.c_str(), Call.c_str(), Entry.Fields.c_str());
        break;
    }
  }
  for (auto& [Call, Count] : Ticks) Flush(Call);
}

void PrintSummary(std::FILE* Out, const tScenario& Scenario, const std::vector<tCallRun>& Calls) {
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
  std::vector<std::size_t> Widths(Rows[0].size(), 0);
  for (const auto& Row : Rows)
    for (std::size_t C = 0; C < Row.size(); ++C) Widths[C] = std::max(Widths[C], Width(Row[C]));
  std::fprintf(Out, "\nSummary of %s%s%s\n", Scenario.File.c_str(),
               Scenario.Title.empty() ? "" : ": ", Scenario.Title.c_str());
  for (std::size_t R = 0; R < Rows.size(); ++R) {
    std::string Line;
    for (std::size_t C = 0; C < Rows[R].size(); ++C)
      Line +=
          (C ? "  " : "  ") + (C + 1 == Rows[R].size() ? Rows[R][C] : Pad(Rows[R][C], Widths[C]));
    std::fprintf(Out, "%s\n", Line.c_str());
    if (R == 0) {
      std::size_t Total = 0;
      for (std::size_t Width : Widths) Total += Width + 2;
      std::fprintf(Out, "  %s\n", std::string(Total - 2, '-').c_str());
    }
  }
  for (const tCallRun& Run : Calls)
    for (const std::string& Failure : Run.Failures)
      std::fprintf(Out, "  #%d %s: %s:%d: %s\n", Run.Plan->SessionACT, Run.Plan->Name.c_str(),
                   Scenario.File.c_str(),
                   Run.Plan->Expect.SourceLine ? Run.Plan->Expect.SourceLine : Run.Plan->SourceLine,
                   Failure.c_str());
}

std::vector<std::string> WriteDiagrams(const std::string& Folder, const tScenario& Scenario,
                                       const std::vector<tTraceEntry>& Trace,
                                       const std::vector<tCallRun>& Calls) {
  std::vector<std::string> Written;
  std::filesystem::create_directories(Folder);
  const std::string Stem = std::filesystem::path(Scenario.File).stem().string();
  // Lanes, left to right.
  const std::vector<std::pair<std::string, std::string>> Lanes = {
      {"caller", "caller"},   {"settings", "settings plug-in"},
      {"session", "session"}, {"tariff", "tariffing"},
      {"out", "out node"},    {"host", "host"}};
  auto LaneX = [&](const std::string& Peer) {
    for (std::size_t I = 0; I < Lanes.size(); ++I)
      if (Lanes[I].first == Peer) return 170 + static_cast<int>(I) * 170;
    return 170 + 5 * 170;
  };
  const int SessionX = LaneX("session");
  for (std::size_t CallIndex = 0; CallIndex < Calls.size(); ++CallIndex) {
    const tCallRun& Run = Calls[CallIndex];
    std::string Body;
    int Y = 90;
    std::string LastState;
    for (std::size_t Index = 0; Index < Trace.size(); ++Index) {
      const tTraceEntry& Entry = Trace[Index];
      if (Entry.Call != static_cast<int>(CallIndex)) continue;
      if (Entry.Name == "PublishSessionInfo") {
        if (Run.State.empty() && LastState.empty()) continue;
        const std::size_t At = Entry.Fields.find("state=\"");
        if (At == std::string::npos) continue;
        const std::string State = Entry.Fields.substr(At + 7, Entry.Fields.size() - At - 8);
        if (State == LastState) continue;
        LastState = State;
        const int W = static_cast<int>(Width(State)) * 7 + 16;
        Body += "<rect x=\"" + std::to_string(SessionX - W / 2) + "\" y=\"" +
                std::to_string(Y - 13) + "\" width=\"" + std::to_string(W) +
                "\" height=\"18\" rx=\"4\" fill=\"#fff4c2\" stroke=\"#b08d00\"/>"
                "<text x=\"" +
                std::to_string(SessionX) + "\" y=\"" + std::to_string(Y) +
                "\" text-anchor=\"middle\" class=\"state\">" + Escape(State) + "</text>\n";
        Y += 24;
        continue;
      }
      // Timer events are drawn when the session acted on them.
      const bool ActingTimer = Entry.Code == msg::kTimer && !SilentTick(Trace, Index);
      if ((Entry.Quiet && !ActingTimer) || Entry.Kind == tTraceEntry::tKind::Log) continue;
      char Time[32];
      std::snprintf(Time, sizeof Time, "%.3f s", static_cast<double>(Entry.Time) / 1000.0);
      Body += "<text x=\"8\" y=\"" + std::to_string(Y) + "\" class=\"time\">" + Time + "</text>";
      if (Entry.Kind == tTraceEntry::tKind::Note) {
        Body += "<text x=\"" + std::to_string(SessionX) + "\" y=\"" + std::to_string(Y) +
                "\" text-anchor=\"middle\" class=\"note\">" + Escape(Cut(Entry.Fields, 90)) +
                "</text>\n";
        Y += 22;
        continue;
      }
      const bool ToModule = Entry.Kind == tTraceEntry::tKind::Message;
      const int From = ToModule ? LaneX(Entry.Peer) : SessionX;
      const int To = ToModule ? SessionX : LaneX(Entry.Peer);
      const std::string Label =
          Cut(Entry.Name + (Entry.Fields.empty() ? "" : " " + Entry.Fields), 58) +
          (ToModule            ? ""
           : Entry.Result == 2 ? " [pending]"
           : Entry.Result == 0 ? ""
                               : " [" + std::to_string(Entry.Result) + "]");
      const int Mid = (From + To) / 2;
      Body += "<line x1=\"" + std::to_string(From) + "\" y1=\"" + std::to_string(Y + 4) +
              "\" x2=\"" + std::to_string(To) + "\" y2=\"" + std::to_string(Y + 4) + "\" class=\"" +
              (ToModule ? "msg" : "cmd") + "\" marker-end=\"url(#arrow)\"/>";
      Body += "<text x=\"" + std::to_string(Mid) + "\" y=\"" + std::to_string(Y) +
              "\" text-anchor=\"middle\" class=\"label\">" + Escape(Label) + "</text>\n";
      Y += 26;
    }
    const int Height = Y + 30;
    const int WidthPx = 170 * 7;
    std::string Svg;
    Svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    Svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(WidthPx) +
           "\" height=\"" + std::to_string(Height) + "\" viewBox=\"0 0 " + std::to_string(WidthPx) +
           " " + std::to_string(Height) + "\" font-family=\"sans-serif\">\n";
    Svg +=
        "<style>.time{font-size:10px;fill:#666}.label{font-size:11px;paint-order:stroke;stroke:#"
        "fff;stroke-width:3px}.note{font-size:11px;"
        "fill:#7a3e9d;font-style:italic}.state{font-size:11px;fill:#5a4500}"
        ".msg{stroke:#1f5fa8;stroke-width:1.3}.cmd{stroke:#2e7d32;stroke-width:1.3}"
        ".lane{stroke:#bbb;stroke-dasharray:4 3}.head{font-size:12px;font-weight:bold}</style>\n";
    Svg +=
        "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"7\" "
        "markerHeight=\"7\" orient=\"auto-start-reverse\"><path d=\"M0,0 L10,5 L0,10 z\" "
        "fill=\"#444\"/></marker></defs>\n";
    const tCall& Plan = *Run.Plan;
    Svg += "<text x=\"8\" y=\"20\" class=\"head\">" +
           Escape("Call #" + std::to_string(Plan.SessionACT) + " " + Plan.Name + " (" +
                  std::filesystem::path(Scenario.File).filename().string() + ")") +
           "</text>\n";
    for (const auto& [Peer, Title] : Lanes) {
      const int X = LaneX(Peer);
      std::string Head = Title;
      if (Peer == "caller") Head += " (node " + std::to_string(Plan.Node) + ")";
      if (Peer == "out")
        Head += Run.OutNode >= 0 ? " (node " + std::to_string(Run.OutNode) + ")" : "";
      if (Peer == "session") Head += " " + std::to_string(Plan.SessionACT);
      Svg += "<text x=\"" + std::to_string(X) +
             "\" y=\"55\" text-anchor=\"middle\" class=\"head\">" + Escape(Head) +
             "</text><line x1=\"" + std::to_string(X) + "\" y1=\"64\" x2=\"" + std::to_string(X) +
             "\" y2=\"" + std::to_string(Height - 10) + "\" class=\"lane\"/>\n";
    }
    Svg += Body + "</svg>\n";
    const std::string Path = (std::filesystem::path(Folder) /
                              (Stem + "-call" + std::to_string(Plan.SessionACT) + ".svg"))
                                 .string();
    const std::string Temporary = Path + ".part";
    {
      std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
      File << Svg;
      if (!File) throw std::runtime_error("cannot write " + Temporary);
    }
    std::filesystem::rename(Temporary, Path);
    Written.push_back(Path);
  }
  return Written;
}

std::string WriteDiagramIndex(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    if (Entry.path().extension() == ".svg") Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  std::string Html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Call diagrams</title>"
      "<style>body{font-family:sans-serif}img{border:1px solid #ccc;margin-bottom:2em}</style>"
      "</head><body>\n<h1>Call diagrams</h1>\n<ul>\n";
  for (const std::string& Name : Names)
    Html += "<li><a href=\"#" + Escape(Name) + "\">" + Escape(Name) + "</a></li>\n";
  Html += "</ul>\n";
  for (const std::string& Name : Names)
    Html += "<h2 id=\"" + Escape(Name) + "\">" + Escape(Name) + "</h2>\n<img src=\"" +
            Escape(Name) + "\" alt=\"" + Escape(Name) + "\">\n";
  Html += "</body></html>\n";
  const std::string Path = (std::filesystem::path(Folder) / "index.html").string();
  const std::string Temporary = Path + ".part";
  {
    std::ofstream File(Temporary, std::ios::binary | std::ios::trunc);
    File << Html;
    if (!File) throw std::runtime_error("cannot write " + Temporary);
  }
  std::filesystem::rename(Temporary, Path);
  return Path;
}

}  // namespace hostsim
