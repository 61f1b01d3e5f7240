#include "session/log_line.h"

constinit thread_local tKeptLogRecord GKeptLogRecord{};

std::string FormatLogLine(std::string_view Prefix, std::string_view Event, std::string_view Detail,
                          std::string_view Result, std::string_view ResultDetail,
                          std::string_view Note) {
  std::string Line;
  // 12 is the most the fixed characters can take: 3 around the prefix, 4 brackets, 2 for the
  // arrow, 3 before the note.
  Line.reserve(Prefix.size() + Event.size() + Detail.size() + Result.size() + ResultDetail.size() +
               Note.size() + 12);
  ((Line += '[') += Prefix) += "] ";
  AppendLogBody(Line, Event, Detail, Result, ResultDetail, Note);
  return Line;
}
