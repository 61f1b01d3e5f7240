// The transit session's lines written whole of their pieces: see
// LogComposed in ats_scenario.h.
#pragma once

#include <string_view>

#include "session/log_line.h"
#include "transit/ats_scenario.h"
#include "transit/log_text.h"

// LogTarOK's line in LogComposed's pieces: the event, "(", the detail's
// pieces, kTarOK, the result detail's pieces, kTarOKNote, the time.
inline constexpr std::string_view kTarOK = ")->OK(";
inline constexpr std::string_view kTarOKNote = ") //ProcTime=";

// Part of its caller, where the lengths of the literal pieces are known.
template <typename... tPieces>
__attribute__((always_inline)) inline void tAutoAtsScenario::LogComposed(const tPieces&... Pieces) {
  tLogRecordLine Line;
  StartLogLine(Line);
  (logtext::AppendPiece(Line.Text(), Pieces), ...);
  SendLogLine(Line);
}
