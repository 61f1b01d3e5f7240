// tVariableContainer: the session variable store, five sections addressed
// by dotted names such as "InCall.AON".
//
// The part before the first "." names the section, matched exactly:
// System, InCall, OutCall, User, Tar. Any other first part, or none, falls
// back to User, where the whole name is the key (so "Note" and "User.Note"
// are one variable, "Extra.Note" another). The packed text carries the
// store to another scenario: "System=<hex>,InCall=<hex>,...,Tar=<hex>".
//
// Most sessions never hold a variable: the sections take their memory
// only when the first variable is set (a store without them reads as
// empty in every section).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "variables/container.h"

class tVariableContainer {
 public:
  tVariableContainer();
  tVariableContainer(const tVariableContainer& Other);
  tVariableContainer& operator=(const tVariableContainer& Other);
  tVariableContainer(tVariableContainer&&) noexcept;
  tVariableContainer& operator=(tVariableContainer&&) noexcept;
  ~tVariableContainer();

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

  // A section to change (its memory is taken now) or to read.
  tContainer& System() { return Own().System; }
  tContainer& InCall() { return Own().InCall; }
  tContainer& OutCall() { return Own().OutCall; }
  tContainer& User() { return Own().User; }
  tContainer& Tar() { return Own().Tar; }
  const tContainer& System() const { return Read().System; }
  const tContainer& InCall() const { return Read().InCall; }
  const tContainer& OutCall() const { return Read().OutCall; }
  const tContainer& User() const { return Read().User; }
  const tContainer& Tar() const { return Read().Tar; }

 private:
  struct tSections {
    tContainer System{"System"};
    tContainer InCall{"InCall"};
    tContainer OutCall{"OutCall"};
    tContainer User{"User"};
    tContainer Tar{"Tar"};
    std::vector<std::string> Lines;  // Flatten's
  };
  // The sections, taking their memory if they have none yet.
  tSections& Own();
  // The sections, or empty ones shared by every store that has none.
  const tSections& Read() const { return FSections ? *FSections : kNoSections; }
  static const tSections kNoSections;
  // The sections in their fixed order.
  std::array<const tContainer*, 5> Sections() const;
  // The section named exactly SectionName among the five (in the order of
  // the lookup: System, InCall, OutCall, Tar, User), or -1.
  static int SectionIndex(std::string_view SectionName);
  static tContainer& Section(tSections& Sections, int Index);

  std::unique_ptr<tSections> FSections;
};
