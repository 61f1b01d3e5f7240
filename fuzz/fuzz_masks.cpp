// Fuzz target: the mask routines. The input is split at its first two
// newlines into a dial mask, a number and a caller's number; the lines of
// the rest are number-plan masks. CorrectNumberToDial must not fail, and
// completeness must agree with the candidate-by-candidate test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "setup/dial_mask.h"
#include "setup/incoming_params.h"
#include "setup/setup_text.h"

namespace {

void Check(bool Condition) {
  if (!Condition) __builtin_trap();
}

std::string_view NextLine(std::string_view& Rest) {
  const std::size_t End = Rest.find('\n');
  const std::string_view Line = Rest.substr(0, End);
  Rest = End == std::string_view::npos ? std::string_view() : Rest.substr(End + 1);
  return Line;
}

// Completeness exactly as the exchange states it: the first i characters
// of the number followed by letters "x", for i = 0 up to its length. Only a
// mask of the number's length without a "-" can be such a candidate; the
// candidates are made in one string, from the whole number down.
bool CandidateTest(const std::vector<std::string>& Masks, const std::string& Number) {
  if (Number.empty()) return false;
  std::vector<const std::string*> Plain;
  for (const std::string& Mask : Masks)
    if (Mask.size() == Number.size() && Mask.find('-') == std::string::npos) Plain.push_back(&Mask);
  std::string Candidate = Number;
  for (std::size_t I = Number.size() + 1; I-- > 0;) {
    if (I < Number.size()) Candidate[I] = 'x';
    for (const std::string* Mask : Plain)
      if (*Mask == Candidate) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view Rest(reinterpret_cast<const char*>(Data), Size);
  tATSOutgoingCallParams Out;
  Out.Masks = {std::string(NextLine(Rest))};
  std::string Number(NextLine(Rest));
  const std::string AON(NextLine(Rest));

  tATSIncomingCallParams In;
  In.Masks = SplitSetupLines(Rest);
  if (Number.size() <= 64) Check(In.IsNumberComplete(Number) == CandidateTest(In.Masks, Number));
  In.IgnoreMask = true;
  Check(In.IsNumberComplete(Number));

  std::string Info;
  int32_t AONIndex = 3;
  CorrectNumberToDial(Out, Number, AON, Info, AONIndex);
  Check(AONIndex == 3 || AONIndex == -1);
  if (AONIndex == -1) Check(Info.empty());
  return 0;
}
