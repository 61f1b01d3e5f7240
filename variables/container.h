// tContainer: one section of the session variable store, an ordered list
// of name=value lines.
//
// Names match without regard to letter case (code page 1251, Cyrillic
// included); a line without "=" names no variable. SetValue never stores
// an empty value; lines loaded from a hexadecimal form are kept as they come.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "variables/name_value_lines.h"

class tContainer {
 public:
  explicit tContainer(std::string Name);

  const std::string& Name() const { return FName; }
  // The section's lines, in the order of first assignment.
  const std::vector<std::string>& Values() const { return FValues.Lines(); }

  // The value of the first line named Name, or the empty text.
  std::string GetValue(std::string_view Name) const;
  bool HasValue(std::string_view Name) const;
  // A non-empty value replaces the variable's line in place (with Name as
  // written now) or appends one; an empty value deletes the variable.
  void SetValue(std::string_view Name, std::string_view Value);

  // The lines as comma text, every byte as two upper-case hex digits; the
  // empty text for a section without lines.
  std::string GetHexText() const;
  // Replaces all lines from a hexadecimal form. Pairs that are not hex and
  // zero bytes are dropped; a last unpaired digit is ignored.
  void SetHexText(std::string_view Text);

  // "<section>.<line>\r\n" for every line.
  std::string GetLines() const;

 private:
  tNameValueLines FValues;
  std::string FName;
};
