// A list of name=value text lines: a section of the session variables, a
// session's open parameters and its information text. The name is the text before a line's first
// "="; names match without regard to letter case (code page 1251). Setting an empty value deletes
// the line; reading a missing name gives the empty text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class tNameValueLines {
 public:
  tNameValueLines() = default;

  // Replaces the lines by those of Text, separated by CR, LF or CR LF; a
  // break at the very end adds no empty line.
  void SetText(std::string_view Text);
  // The lines joined by CR LF, with every trailing CR and LF removed.
  std::string JoinedText() const;

  std::string GetValue(std::string_view Name) const;
  bool HasValue(std::string_view Name) const { return IndexOfName(Name) >= 0; }
  // Replaces the value of the first line with that name, or appends a line;
  // an empty value deletes the first line with that name.
  void SetValue(std::string_view Name, std::string_view Value);
  // Index of the first line with that name, or -1.
  std::ptrdiff_t IndexOfName(std::string_view Name) const;

  std::vector<std::string>& Lines() { return FLines; }
  const std::vector<std::string>& Lines() const { return FLines; }

 private:
  std::vector<std::string> FLines;
};
