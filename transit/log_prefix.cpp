// The transit session's log lines: the prefix that names the call's nodes
// and tariffing ids, and the two shorthands for tariffing replies. A line
// is composed in place (one per state change and per reply, so no
// temporaries on the way).
#include <string>

#include "session/command_codes.h"
#include "session/log_line.h"
#include "transit/ats_scenario.h"
#include "transit/log_text.h"

// Part of every line, so part of LogEvent below (its only caller).
__attribute__((always_inline)) inline void tAutoAtsScenario::AppendLogPrefix(tTextBuffer& Line) {
  // Most lines find the prefix as the last one left it: that check and the
  // copy are all they do here.
  const tLogPrefixCache& Cache = FLogPrefix;
  if (Cache.Size == 0 || Cache.CallNode != FCallNode || Cache.TarSessionID != FTarSessionID ||
      Cache.ServiceCreated != FServiceCreated || Cache.ServiceID != FServiceID ||
      Cache.OutNode != FOutNode)
    RecomposeLogPrefix();
  Line += std::string_view(Cache.Text, Cache.Size);
}

void tAutoAtsScenario::RecomposeLogPrefix() {
  tLogPrefixCache& Cache = FLogPrefix;
  // The first part that differs from the fields it shows.
  int Changed;
  if (Cache.Size == 0 || Cache.CallNode != FCallNode)
    Changed = 0;
  else if (Cache.TarSessionID != FTarSessionID)
    Changed = 1;
  else if (Cache.ServiceCreated != FServiceCreated || Cache.ServiceID != FServiceID)
    Changed = 2;
  else
    Changed = 3;
  static_assert(sizeof Cache.Text < 256, "the offsets fit a byte");
  const auto At = [](const tTextBuffer& Prefix) { return static_cast<uint8_t>(Prefix.size()); };
  const uint8_t Kept[] = {0, Cache.TarAt, Cache.ServiceAt, Cache.OutAt};
  // The kept parts are already in place: the text goes on after them.
  tTextBuffer Prefix(Cache.Text, sizeof Cache.Text, Kept[Changed]);
  if (Changed == 0) {
    Prefix += '[';
    if (FCallNode >= 0) {
      Prefix += "Node=";
      Prefix.AppendDec(FCallNode);
      Prefix += ',';
    }
    Prefix += "Ses=";
    Prefix.AppendDec(FSessionACT);
    Cache.TarAt = At(Prefix);
  }
  if (Changed <= 1) {
    if (TarSessionOpen()) {
      Prefix += ",tarID=";
      Prefix.AppendDec(FTarSessionID);
    }
    Cache.ServiceAt = At(Prefix);
  }
  if (Changed <= 2) {
    if (FServiceCreated) {
      Prefix += ",svcID=";
      Prefix.AppendDec(FServiceID);
    }
    Cache.OutAt = At(Prefix);
  }
  if (FOutNode >= 0) {
    Prefix += ",outNode=";
    Prefix.AppendDec(FOutNode);
  }
  Prefix += "] ";
  Cache.Size = At(Prefix);
  Cache.CallNode = FCallNode;
  Cache.OutNode = FOutNode;
  Cache.TarSessionID = FTarSessionID;
  Cache.ServiceCreated = FServiceCreated;
  Cache.ServiceID = FServiceID;
}

void tAutoAtsScenario::LogEvent(std::string_view Event, std::string_view Detail,
                                std::string_view Result, std::string_view ResultDetail,
                                std::string_view Note) {
  tLogRecordLine Line;
  AppendLogPrefix(Line.Text());
  AppendLogBody(Line.Text(), Event, Detail, Result, ResultDetail, Note);
  // A lost log line never changes the call.
  CallHost(cmd::kWriteLog, &Line.Finish(Moment()), nullptr);
}

void tAutoAtsScenario::StartLogLine(tLogRecordLine& Line) { AppendLogPrefix(Line.Text()); }

void tAutoAtsScenario::SendLogLine(tLogRecordLine& Line) {
  CallHost(cmd::kWriteLog, &Line.Finish(Moment()), nullptr);
}

void tAutoAtsScenario::LogJoined(std::string_view First, std::string_view Second,
                                 std::string_view Third) {
  // LogEvent's body for an event alone is the event: the texts go straight
  // after the prefix.
  tLogRecordLine Line;
  AppendLogPrefix(Line.Text());
  AppendPieces(Line.Text(), First, Second, Third);
  CallHost(cmd::kWriteLog, &Line.Finish(Moment()), nullptr);
}

namespace {

// "ProcTime=<n>" in Buffer. The tariffing subsystem's times are a few
// milliseconds: their digits are written in place.
std::string_view ProcTimeNote(char (&Buffer)[24], int32_t ProcTime) {
  tTextBuffer Note(Buffer, sizeof Buffer);
  Note += "ProcTime=";
  Note.AppendDec(ProcTime);
  return Note.View();
}

}  // namespace

void tAutoAtsScenario::LogTarOK(int32_t ProcTime, std::string_view Event, std::string_view Detail,
                                std::string_view ResultDetail) {
  char Note[24];
  LogEvent(Event, Detail, "OK", ResultDetail, ProcTimeNote(Note, ProcTime));
}

void tAutoAtsScenario::LogTarFail(int32_t ProcTime, std::string_view Event, int32_t Code,
                                  std::string_view Detail) {
  tLogLineText Text;
  char Note[24];
  LogEvent(Event, Detail, "FAIL",
           logtext::Compose(Text, "Code=", Code, "(0x", logtext::HexDigits(Code), ")"),
           ProcTimeNote(Note, ProcTime));
}
