#include "session/log_line.h"

std::string FormatLogLine(std::string_view Prefix, std::string_view Event, std::string_view Detail,
                          std::string_view Result, std::string_view ResultDetail,
                          std::string_view Note) {
  std::string Tail;
  if (!ResultDetail.empty()) {
    ((((Tail += "->") += Result) += "(") += ResultDetail) += ")";
  } else if (!Result.empty()) {
    (Tail += "->") += Result;
  }
  std::string Line;
  ((((Line += "[") += Prefix) += "] ") += Event);
  if (!Tail.empty() || !Detail.empty()) ((Line += "(") += Detail) += ")";
  Line += Tail;
  if (!Note.empty()) (Line += " //") += Note;
  return Line;
}
