#include "variables/variable_container.h"

#include "boundary/comma_text.h"
#include "variables/name_value.h"

tVariableContainer::tVariableContainer() = default;
tVariableContainer::tVariableContainer(const tVariableContainer& Other)
    : FSections(Other.FSections ? std::make_unique<tSections>(*Other.FSections) : nullptr) {}
tVariableContainer& tVariableContainer::operator=(const tVariableContainer& Other) {
  if (this != &Other)
    FSections = Other.FSections ? std::make_unique<tSections>(*Other.FSections) : nullptr;
  return *this;
}
tVariableContainer::tVariableContainer(tVariableContainer&&) noexcept = default;
tVariableContainer& tVariableContainer::operator=(tVariableContainer&&) noexcept = default;
tVariableContainer::~tVariableContainer() = default;

tVariableContainer::tSections& tVariableContainer::Own() {
  if (!FSections) FSections = std::make_unique<tSections>();
  return *FSections;
}

const tVariableContainer::tSections tVariableContainer::kNoSections;

std::pair<std::string_view, std::string_view> tVariableContainer::SplitName(
    std::string_view FullName) {
  const std::size_t Point = FullName.find('.');
  if (Point == std::string_view::npos) return {std::string_view(), FullName};
  return {FullName.substr(0, Point), FullName.substr(Point + 1)};
}

int tVariableContainer::SectionIndex(std::string_view SectionName) {
  static constexpr std::string_view kNames[] = {"System", "InCall", "OutCall", "Tar", "User"};
  for (int I = 0; I < 5; ++I)
    if (kNames[I] == SectionName) return I;
  return -1;
}

tContainer& tVariableContainer::Section(tSections& Sections, int Index) {
  tContainer* const Found[] = {&Sections.System, &Sections.InCall, &Sections.OutCall, &Sections.Tar,
                               &Sections.User};
  return *Found[Index];
}

constexpr int kUserIndex = 4;

const tContainer* tVariableContainer::FindSection(std::string_view SectionName, bool Strict) const {
  const int Index = SectionIndex(SectionName);
  if (Index < 0 && Strict) return nullptr;
  return &Section(const_cast<tSections&>(Read()), Index < 0 ? kUserIndex : Index);
}

tContainer* tVariableContainer::FindSection(std::string_view SectionName, bool Strict) {
  // No memory is taken for a name that finds no section.
  const int Index = SectionIndex(SectionName);
  if (Index < 0 && Strict) return nullptr;
  return &Section(Own(), Index < 0 ? kUserIndex : Index);
}

std::array<const tContainer*, 5> tVariableContainer::Sections() const {
  const tSections& All = Read();
  return {&All.System, &All.InCall, &All.OutCall, &All.User, &All.Tar};
}

// A name whose first part is no section lives in User under the whole name.
std::string tVariableContainer::GetValue(std::string_view FullName) const {
  if (!FSections) return {};
  const auto [SectionName, Name] = SplitName(FullName);
  const tContainer* Section = FindSection(SectionName, true);
  return Section ? Section->GetValue(Name) : Read().User.GetValue(FullName);
}

void tVariableContainer::SetValue(std::string_view FullName, std::string_view Value) {
  // An empty value deletes: a store without sections has nothing to delete.
  if (Value.empty() && !FSections) return;
  const auto [SectionName, Name] = SplitName(FullName);
  if (tContainer* Section = FindSection(SectionName, true))
    Section->SetValue(Name, Value);
  else
    Own().User.SetValue(FullName, Value);
}

bool tVariableContainer::HasValue(std::string_view FullName) const {
  if (!FSections) return false;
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
  std::vector<std::string>& Lines = Own().Lines;
  Lines.clear();
  for (const tContainer* Section : Sections())
    for (const std::string& Line : Section->Values()) Lines.push_back(Section->Name() + "." + Line);
  return Lines;
}
