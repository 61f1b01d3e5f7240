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
#include <cstring>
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

// The thread's kept log record. Every byte of its text past Used is zero,
// so a line written into it clears only what the line before it left past
// its own end, not the whole rest of the record.
struct tKeptLogRecord {
  tLogRec Record;
  uint16_t Used;  // characters the last line left in Record.Line
  bool Lent;      // a line of this thread is being written into it
};
// Zero-filled before the thread's first line (log_line.cpp).
extern constinit thread_local tKeptLogRecord GKeptLogRecord;

// A log line composed straight into the record that carries it to the host
// (command WriteLog), cut as WriteLog cuts it: the line is not copied on
// its way. The record is the thread's kept one, unless a line of the
// thread already has it (the host, inside its callback for that line, made
// the module write another): then the line has a record of its own, whose
// rest is cleared whole.
class tLogRecordLine {
 public:
  tLogRecordLine() : FKept(BorrowKept()), FText(Record().Line, kLogLineMax) {}
  ~tLogRecordLine() {
    if (!FKept) return;
    if (FText.size() > FKept->Used) FKept->Used = static_cast<uint16_t>(FText.size());
    FKept->Lent = false;
  }
  tLogRecordLine(const tLogRecordLine&) = delete;
  tLogRecordLine& operator=(const tLogRecordLine&) = delete;

  tTextBuffer& Text() { return FText; }
  // The record to hand to the host: the line, zeros after it to the end of
  // its text (byte for byte a zero-filled record with the line written
  // into it), its size, and the local date-time DateTime.
  tLogRec& Finish(double DateTime) {
    tLogRec& Sent = Record();
    const std::size_t Size = FText.size();
    const std::size_t Dirty = FKept ? FKept->Used : sizeof Sent.Line;
    if (Dirty > Size) std::memset(Sent.Line + Size, 0, Dirty - Size);
    if (FKept) FKept->Used = static_cast<uint16_t>(Size);
    Sent.Size = sizeof(tLogRec);
    Sent.DateTime = DateTime;
    return Sent;
  }

 private:
  // The thread's kept record, marked lent; null when it already is.
  static tKeptLogRecord* BorrowKept() {
    tKeptLogRecord& Kept = GKeptLogRecord;
    if (Kept.Lent) return nullptr;
    Kept.Lent = true;
    return &Kept;
  }
  tLogRec& Record() { return FKept ? FKept->Record : FOwn; }

  tKeptLogRecord* FKept;
  tLogRec FOwn;  // used only when FKept is null
  tTextBuffer FText;
};

// Appends "event(detail)->result(result detail) //note" by the rules above
// to Line (a std::string or a tTextBuffer). Part of the one function that
// composes every line (and of FormatLogLine): a call with its five texts
// cost more than the pieces of a short line.
template <typename tText>
__attribute__((always_inline)) inline void AppendLogBody(tText& Line, std::string_view Event,
                                                         std::string_view Detail,
                                                         std::string_view Result,
                                                         std::string_view ResultDetail,
                                                         std::string_view Note) {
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
