// Tone lists of an incoming group (keys Synthez_*): up to 32 sound codes
// for the host's tone command, separated by commas, blanks or both, each a
// whole number in decimal or "$"-hexadecimal of which the low 16 bits
// count. Items that are no number and items whose low 16 bits are all ones
// are skipped; codes after the 32nd are dropped. The group keeps the text;
// the tone command reads it when it plays the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The codes a tone list plays, in order; empty for an empty list.
std::vector<int16_t> ToneCodes(const std::string& ToneList);

// A tone list read once (with the setup that holds it), as the tone
// command sends it: ParseShortList's codes, result and detail.
struct tToneCodes {
  bool Read = false;  // false: to be read when it is played (memory was short)
  int32_t Result = 0;
  int32_t Detail = 0;
  int16_t Items[32] = {};
};
// Never throws: a list that cannot be read now is left unread.
tToneCodes ReadToneCodes(const std::string& ToneList) noexcept;
