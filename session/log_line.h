// Composing a session's log line from its parts. The host keeps the lines
// (WriteLog); a line has no level, the outcome word is all there is:
//
//   [prefix] event(detail)->result(result detail) //note
//
// The brackets of the detail appear whenever there is a detail or an
// outcome; the outcome part whenever there is a result or a result detail;
// the note only when it is not empty.
#pragma once

#include <string>
#include <string_view>

std::string FormatLogLine(std::string_view Prefix, std::string_view Event, std::string_view Detail,
                          std::string_view Result, std::string_view ResultDetail,
                          std::string_view Note);
