// Composing a session's log line from its parts. The host keeps the lines
// (WriteLog); a line has no level, the outcome word is all there is:
//
//   [prefix] event(detail)->result(result detail) //note
//
// The brackets of the detail appear whenever there is a detail or an
// outcome; the outcome part whenever there is a result or a result detail;
// the note only when it is not empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/command_records.h"
#include "session/text_buffer.h"

// A log line composed in place, without an allocation. WriteLog cuts a
// line to kLogLineMax characters, so what would fall past them is not
// kept here either: the host receives the same bytes.
class tLogLineText : public tTextBuffer {
 public:
  tLogLineText() : tTextBuffer(FText, kLogLineMax) {}

 private:
  char FText[kLogLineMax];
};

// A log line composed straight into the record that carries it to the host
// (tAutoScenarioSession::SendLogLine), cut as WriteLog cuts it: the line
// is not copied on its way.
class tLogRecordLine : public tTextBuffer {
 public:
  tLogRecordLine() : tTextBuffer(FRecord.Line, kLogLineMax) {}
  // The record around the line; SendLogLine fills the rest of it.
  tLogRec& Record() { return FRecord; }

 private:
  tLogRec FRecord;
};

// Appends "event(detail)->result(result detail) //note" by the rules above
// to Line (a std::string or a tTextBuffer).
template <typename tText>
void AppendLogBody(tText& Line, std::string_view Event, std::string_view Detail,
                   std::string_view Result, std::string_view ResultDetail, std::string_view Note) {
  if (Detail.empty() && Result.empty() && ResultDetail.empty())
    Line += Event;
  else
    AppendPieces(Line, Event, '(', Detail, ')');
  if (!ResultDetail.empty())
    AppendPieces(Line, "->", Result, '(', ResultDetail, ')');
  else if (!Result.empty())
    AppendPieces(Line, "->", Result);
  if (!Note.empty()) AppendPieces(Line, " //", Note);
}

std::string FormatLogLine(std::string_view Prefix, std::string_view Event, std::string_view Detail,
                          std::string_view Result, std::string_view ResultDetail,
                          std::string_view Note);
