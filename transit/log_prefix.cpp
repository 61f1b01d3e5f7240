// The transit session's log lines: the prefix that names the call's nodes
// and tariffing ids, and the two shorthands for tariffing replies.
#include <cstdio>
#include <string>

#include "session/log_line.h"
#include "transit/ats_scenario.h"

std::string tAutoAtsScenario::LogPrefix() const {
  std::string Prefix;
  if (FCallNode >= 0) Prefix = "Node=" + std::to_string(FCallNode);
  Prefix += Prefix.empty() ? "Ses=" : ",Ses=";
  Prefix += std::to_string(FSessionACT);
  if (TarSessionOpen()) Prefix += ",tarID=" + std::to_string(FTarSessionID);
  if (FServiceCreated) Prefix += ",svcID=" + std::to_string(FServiceID);
  if (FOutNode >= 0) Prefix += ",outNode=" + std::to_string(FOutNode);
  return Prefix;
}

void tAutoAtsScenario::LogEvent(std::string_view Event, std::string_view Detail,
                                std::string_view Result, std::string_view ResultDetail,
                                std::string_view Note) {
  // A lost log line never changes the call.
  WriteLog(FormatLogLine(LogPrefix(), Event, Detail, Result, ResultDetail, Note), nullptr);
}

void tAutoAtsScenario::LogTarOK(int32_t ProcTime, std::string_view Event, std::string_view Detail,
                                std::string_view ResultDetail) {
  LogEvent(Event, Detail, "OK", ResultDetail, "ProcTime=" + std::to_string(ProcTime));
}

void tAutoAtsScenario::LogTarFail(int32_t ProcTime, std::string_view Event, int32_t Code,
                                  std::string_view Detail) {
  char Text[48];
  std::snprintf(Text, sizeof Text, "Code=%d(0x%x)", static_cast<int>(Code),
                static_cast<unsigned>(Code));
  LogEvent(Event, Detail, "FAIL", Text, "ProcTime=" + std::to_string(ProcTime));
}
