/*
 * Words the short phrases of the setup reports, turning the raw 1251 values of a setup into UTF-8
 * where they are quoted. LoadProblem joins the outcome of an inspection with the key that decided
 * it.
 */
#include "hostsim/setup_tools/setup_texts.h"

#include "hostsim/text_codec.h"

namespace setup_tools {

std::string Quoted(std::string_view Cp1251) { return "\"" + hostsim::Cp1251ToUtf8(Cp1251) + "\""; }

std::string Count(std::size_t N, const char* What) {
  return std::to_string(N) + " " + What + (N == 1 ? "" : "s");
}

std::string LoadProblem(const tSetupInspection& Setup) {
  const tKeyRead* Culprit = Setup.Culprit();
  switch (Setup.Outcome()) {
    case tLoadOutcome::Accepted:
      return {};
    case tLoadOutcome::Refused:
      return "line " + std::to_string(Culprit ? Culprit->Line : 0) + ": UpdateProcess is " +
             Quoted(Culprit ? Culprit->InForce : "") + ", not exactly \"Off\"";
    case tLoadOutcome::Failed:
      break;
  }
  if (!Culprit) return "the parse fails";
  return "line " + std::to_string(Culprit->Line) + ": " + Culprit->Section + " MasksCount is " +
         Culprit->InForce + ", below 0";
}

}  // namespace setup_tools
