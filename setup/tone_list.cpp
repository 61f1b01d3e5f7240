/*
 * Turns tone list text into sound codes through ParseShortList, as a compact vector or as all 32
 * slots with result and detail.
 */
#include "setup/tone_list.h"

#include "boundary/record_helpers.h"
#include "boundary/result_codes.h"

std::vector<int16_t> ToneCodes(const std::string& ToneList) {
  int16_t Items[32];
  int32_t ErrorCode = 0;
  std::vector<int16_t> Codes;
  // A failed parse looks like an empty list to the caller; ErrorCode is dropped.
  if (ParseShortList(ToneList.c_str(), Items, &ErrorCode) != rcOK) return Codes;
  // -1 marks the entries the list left unused; the list stores no -1.
  for (int16_t Code : Items)
    if (Code != -1) Codes.push_back(Code);
  return Codes;
}

tToneCodes ReadToneCodes(const std::string& ToneList) noexcept {
  tToneCodes Codes;
  try {
    // A failing result code still counts as read; only an exception leaves Read false.
    Codes.Result = ParseShortList(ToneList.c_str(), Codes.Items, &Codes.Detail);
    Codes.Read = true;
  } catch (...) {
    Codes.Read = false;
  }
  return Codes;
}
