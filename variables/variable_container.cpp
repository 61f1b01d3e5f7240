/*
 * Routes dotted names to one of five sections and converts the whole store to packed, dump and
 * flat text. SplitName and FindSection do the routing; Sections sets the order in all three texts.
 * MergePackedText builds on Flatten and ApplyPackedText, so it also refills the list that Flatten
 * hands out.
 */
#include "variables/variable_container.h"

#include "boundary/comma_text.h"
#include "variables/name_value.h"

tVariableContainer::tVariableContainer() = default;

std::pair<std::string_view, std::string_view> tVariableContainer::SplitName(
    std::string_view FullName) {
  const std::size_t Point = FullName.find('.');
  if (Point == std::string_view::npos) return {std::string_view(), FullName};
  return {FullName.substr(0, Point), FullName.substr(Point + 1)};
}

const tContainer* tVariableContainer::FindSection(std::string_view SectionName, bool Strict) const {
  for (const tContainer* Section : {&FSystem, &FInCall, &FOutCall, &FTar, &FUser})
    if (Section->Name() == SectionName) return Section;
  return Strict ? nullptr : &FUser;
}

tContainer* tVariableContainer::FindSection(std::string_view SectionName, bool Strict) {
  // as_const picks the const overload; without it this method would call itself endlessly. The
  // cast is valid because *this is not const.
  return const_cast<tContainer*>(std::as_const(*this).FindSection(SectionName, Strict));
}

std::array<const tContainer*, 5> tVariableContainer::Sections() const {
  return {&FSystem, &FInCall, &FOutCall, &FUser, &FTar};
}

// A name whose first part is no section lives in User under the whole name.
std::string tVariableContainer::GetValue(std::string_view FullName) const {
  const auto [SectionName, Name] = SplitName(FullName);
  // With a strict lookup, null means that the whole name is the key: "Extra.Note" is read from
  // User as "Extra.Note", not as "Note".
  const tContainer* Section = FindSection(SectionName, true);
  return Section ? Section->GetValue(Name) : FUser.GetValue(FullName);
}

void tVariableContainer::SetValue(std::string_view FullName, std::string_view Value) {
  const auto [SectionName, Name] = SplitName(FullName);
  if (tContainer* Section = FindSection(SectionName, true))
    Section->SetValue(Name, Value);
  else
    FUser.SetValue(FullName, Value);
}

bool tVariableContainer::HasValue(std::string_view FullName) const {
  const auto [SectionName, Name] = SplitName(FullName);
  return FindSection(SectionName, false)->HasValue(Name);
}

std::string tVariableContainer::GetPackedText() const {
  std::string Text;
  for (const tContainer* Section : Sections()) {
    if (!Text.empty()) Text += ',';
    // Hex digits include no comma or "=", so the separators stay unambiguous. A section without
    // lines is still written, as "Tar=", so applying the text replaces that section too.
    Text.append(Section->Name()).append(1, '=').append(Section->GetHexText());
  }
  return Text;
}

void tVariableContainer::ApplyPackedText(std::string_view Text) {
  for (const std::string& Item : ReadCommaText(Text)) {
    const auto Entry = SplitNameValue(Item);
    if (!Entry) continue;  // names no section
    FindSection(Entry->Name, false)->SetHexText(Entry->Value);
  }
}

void tVariableContainer::MergePackedText(std::string_view Text) {
  // Taken before the sections are replaced. With A=1 and B=2 in User and a text whose User holds
  // only A=5, the result is A=5 and B=2.
  const std::vector<std::string> Before = Flatten();
  ApplyPackedText(Text);
  for (const std::string& Line : Before) {
    const auto Entry = SplitNameValue(Line);
    // A loaded line "A=" counts as defined, so the earlier value is not restored.
    if (Entry && !HasValue(Entry->Name)) SetValue(Entry->Name, Entry->Value);
  }
}

std::string tVariableContainer::GetDumpText() const {
  std::string Text;
  for (const tContainer* Section : Sections())
    Text.append(Section->Name()).append("->\r\n").append(Section->GetLines()).append("<-\r\n");
  return Text;
}

const std::vector<std::string>& tVariableContainer::Flatten() {
  FLines.clear();
  for (const tContainer* Section : Sections())
    for (const std::string& Line : Section->Values())
      FLines.push_back(Section->Name() + "." + Line);
  return FLines;
}
