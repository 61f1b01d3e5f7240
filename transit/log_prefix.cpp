// The transit session's log lines: the prefix that names the call's nodes
// and tariffing ids, and the two shorthands for tariffing replies. A line
// is composed in place (one per state change and per reply, so no
// temporaries on the way).
#include <charconv>
#include <cstdio>
#include <string>

#include "session/log_line.h"
#include "transit/ats_scenario.h"

void tAutoAtsScenario::AppendLogPrefix(tLogLineText& Line) const {
  if (FCallNode >= 0) {
    Line += "Node=";
    Line.AppendDec(FCallNode);
    Line += ',';
  }
  Line += "Ses=";
  Line.AppendDec(FSessionACT);
  if (TarSessionOpen()) {
    Line += ",tarID=";
    Line.AppendDec(FTarSessionID);
  }
  if (FServiceCreated) {
    Line += ",svcID=";
    Line.AppendDec(FServiceID);
  }
  if (FOutNode >= 0) {
    Line += ",outNode=";
    Line.AppendDec(FOutNode);
  }
}

void tAutoAtsScenario::LogEvent(std::string_view Event, std::string_view Detail,
                                std::string_view Result, std::string_view ResultDetail,
                                std::string_view Note) {
  tLogLineText Line;
  Line += '[';
  AppendLogPrefix(Line);
  Line += "] ";
  AppendLogBody(Line, Event, Detail, Result, ResultDetail, Note);
  // A lost log line never changes the call.
  WriteLog(Line.View(), nullptr);
}

namespace {

// "ProcTime=<n>" in Buffer.
std::string_view ProcTimeNote(char (&Buffer)[24], int32_t ProcTime) {
  constexpr std::string_view kName = "ProcTime=";
  kName.copy(Buffer, kName.size());
  const auto End = std::to_chars(Buffer + kName.size(), Buffer + sizeof Buffer, ProcTime).ptr;
  return std::string_view(Buffer, static_cast<std::size_t>(End - Buffer));
}

}  // namespace

void tAutoAtsScenario::LogTarOK(int32_t ProcTime, std::string_view Event, std::string_view Detail,
                                std::string_view ResultDetail) {
  char Note[24];
  LogEvent(Event, Detail, "OK", ResultDetail, ProcTimeNote(Note, ProcTime));
}

void tAutoAtsScenario::LogTarFail(int32_t ProcTime, std::string_view Event, int32_t Code,
                                  std::string_view Detail) {
  char Text[48];
  std::snprintf(Text, sizeof Text, "Code=%d(0x%x)", static_cast<int>(Code),
                static_cast<unsigned>(Code));
  char Note[24];
  LogEvent(Event, Detail, "FAIL", Text, ProcTimeNote(Note, ProcTime));
}
