// Texts from the host and the setup are trimmed of blanks and control
// characters at both ends before the scenario uses them.
#pragma once

#include <string>
#include <string_view>

// The part of Text without them, where it lies.
inline std::string_view TrimmedView(std::string_view Text) {
  const auto IsBlank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

inline std::string TrimBlanks(std::string_view Text) { return std::string(TrimmedView(Text)); }
