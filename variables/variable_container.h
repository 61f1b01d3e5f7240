// tVariableContainer: the session variable store, five sections addressed
// by dotted names such as "InCall.AON".
//
// The part before the first "." names the section, matched exactly:
// System, InCall, OutCall, User, Tar. Any other first part, or none, falls
// back to User, where the whole name is the key (so "Note" and "User.Note"
// are one variable, "Extra.Note" another). The packed text carries the
// store to another scenario: "System=<hex>,InCall=<hex>,...,Tar=<hex>".
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "variables/container.h"

class tVariableContainer {
 public:
  tVariableContainer();

  // (section name, variable name) split at the first "."; without a "."
  // the section name is empty and the variable name is the whole text.
  static std::pair<std::string_view, std::string_view> SplitName(std::string_view FullName);

  // The section named exactly SectionName; when there is none, null if
  // Strict, else User.
  tContainer* FindSection(std::string_view SectionName, bool Strict);
  const tContainer* FindSection(std::string_view SectionName, bool Strict) const;

  std::string GetValue(std::string_view FullName) const;
  void SetValue(std::string_view FullName, std::string_view Value);
  // Looks for the variable name after the first "." in the section found
  // (User when the section is unknown).
  bool HasValue(std::string_view FullName) const;

  std::string GetPackedText() const;
  // Replaces every section that a packed text names; an unknown name
  // replaces User. Sections not named keep their variables.
  void ApplyPackedText(std::string_view Text);
  // Like ApplyPackedText, but variables that the text does not define keep
  // their earlier values.
  void MergePackedText(std::string_view Text);

  // "<section>->\r\n", the section's lines, "<-\r\n" for every section.
  std::string GetDumpText() const;
  // Every variable as "<section>.<name>=<value>", sections in order. The
  // list is the store's own and is refilled by each call.
  const std::vector<std::string>& Flatten();

  tContainer& System() { return FSystem; }
  tContainer& InCall() { return FInCall; }
  tContainer& OutCall() { return FOutCall; }
  tContainer& User() { return FUser; }
  tContainer& Tar() { return FTar; }

 private:
  // The sections in their fixed order.
  std::array<const tContainer*, 5> Sections() const;

  std::vector<std::string> FLines;
  tContainer FSystem{"System"};
  tContainer FInCall{"InCall"};
  tContainer FOutCall{"OutCall"};
  tContainer FUser{"User"};
  tContainer FTar{"Tar"};
};
